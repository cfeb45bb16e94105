.pragma library
// The maker's addresses shown by the about and new-version dialogs.

var OrganizationEmail = "support@vorquell.com"
var OrganizationWebsite = "https://www.vorquell.com"
var SoftwareUpdateWebsite = "https://www.vorquell.com/software"

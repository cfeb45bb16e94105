# The application's resource tree: every file below Resources/ plus the fonts and icons taken
# from Debian packages, compiled into one object library (kvb_resources) by rcc. The .qrc is
# generated at configure time from a glob, so QML files added anywhere below Resources/ are
# embedded without editing a list; the paths in the tree are those of the source folder
# ("qrc:/Resources/MainWindow.qml"), with Resources/qtquickcontrols2.conf at the root, where
# Qt Quick Controls looks for it.
#
# Programs link kvb_resources directly (an object library: its rcc initialiser is part of the
# program, no Q_INIT_RESOURCE needed).

set(KVB_RESOURCES_SOURCE_DIR ${PROJECT_SOURCE_DIR}/Resources)
set(KVB_ASSETS_DIR ${PROJECT_BINARY_DIR}/assets)

# ---- assets from system packages (scripts/deps installs them) ----
# The Oxygen fonts (fonts-oxygen: GPL-3+ with font exception, or OFL-1.1) under the names the
# application loads. The package has no Light weight; the application tolerates its absence.
set(KVB_OXYGEN_DIR /usr/share/fonts/truetype/oxygen)
set(KVB_FONT_ASSETS
    "Oxygen-Sans.ttf=Resources/Fonts/VQL-Oxygen-Regular.ttf"
    "Oxygen-Sans-Bold.ttf=Resources/Fonts/VQL-Oxygen-Bold.ttf")
# Icons of the Adwaita theme (adwaita-icon-theme, files under CC-BY-SA-3.0 or LGPL-3); the
# images no theme icon fits are our own SVGs in Resources/Images.
set(KVB_ADWAITA_DIR /usr/share/icons/Adwaita/scalable)
set(KVB_ICON_ASSETS
    "actions/go-up-symbolic.svg=ArrowUp.svg"
    "actions/go-down-symbolic.svg=ArrowDown.svg"
    "actions/object-select-symbolic.svg=Check.svg"
    "ui/window-close-symbolic.svg=Cross.svg"
    "actions/document-edit-symbolic.svg=Edit.svg"
    "status/dialog-error-symbolic.svg=Error.svg"
    "status/dialog-warning-symbolic.svg=Warning.svg"
    "emblems/emblem-important-symbolic.svg=WarningSimple.svg"
    "actions/help-about-symbolic.svg=Info.svg"
    "status/dialog-question-symbolic.svg=Help.svg"
    "emblems/emblem-system-symbolic.svg=Settings.svg"
    "actions/document-open-symbolic.svg=Load.svg"
    "actions/document-save-symbolic.svg=Save.svg"
    "actions/media-playback-start-symbolic.svg=Play.svg"
    "actions/media-skip-forward-symbolic.svg=Step.svg"
    "actions/media-playback-stop-symbolic.svg=Stop.svg"
    "actions/view-refresh-symbolic.svg=Refresh.svg"
    "actions/zoom-in-symbolic.svg=ZoomIn.svg"
    "actions/zoom-out-symbolic.svg=ZoomOut.svg"
    "actions/zoom-original-symbolic.svg=ZoomReset.svg"
    "actions/view-list-bullet-symbolic.svg=ProbeList.svg"
    "ui/checkbox-checked-symbolic.svg=All.svg"
    "ui/checkbox-symbolic.svg=None.svg"
    "actions/object-rotate-right-symbolic.svg=Swap.svg"
    "actions/object-flip-horizontal-symbolic.svg=Mirror.svg"
    "actions/insert-link-symbolic.svg=Connection.svg"
    "devices/network-wired-symbolic.svg=Ethernet.svg"
    "devices/media-removable-symbolic.svg=Usb.svg")

set(KVB_ASSET_ALIASES)
set(KVB_ASSET_FILES)
function(kvb_copy_asset source alias)
  if(EXISTS "${source}")
    configure_file("${source}" "${KVB_ASSETS_DIR}/${alias}" COPYONLY)
    list(APPEND KVB_ASSET_ALIASES "${alias}")
    list(APPEND KVB_ASSET_FILES "${KVB_ASSETS_DIR}/${alias}")
    set(KVB_ASSET_ALIASES "${KVB_ASSET_ALIASES}" PARENT_SCOPE)
    set(KVB_ASSET_FILES "${KVB_ASSET_FILES}" PARENT_SCOPE)
  else()
    message(WARNING "${source} is missing (scripts/deps installs it); ${alias} is not embedded")
  endif()
endfunction()

foreach(entry IN LISTS KVB_FONT_ASSETS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  kvb_copy_asset("${KVB_OXYGEN_DIR}/${from}" "${to}")
endforeach()
kvb_copy_asset(/usr/share/doc/fonts-oxygen/copyright Resources/Fonts/COPYING.fonts-oxygen)
foreach(entry IN LISTS KVB_ICON_ASSETS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  kvb_copy_asset("${KVB_ADWAITA_DIR}/${from}" "Resources/Images/${to}")
endforeach()
kvb_copy_asset(/usr/share/doc/adwaita-icon-theme/copyright Resources/Images/COPYING.adwaita-icon-theme)

# ---- the .qrc ----
file(GLOB_RECURSE KVB_RESOURCE_FILES CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${KVB_RESOURCES_SOURCE_DIR}/*)
list(SORT KVB_RESOURCE_FILES)
set(KVB_QRC_ENTRIES "")
foreach(rel IN LISTS KVB_RESOURCE_FILES)
  if(rel STREQUAL "Resources/qtquickcontrols2.conf")
    set(alias "qtquickcontrols2.conf")
  else()
    set(alias "${rel}")
  endif()
  string(APPEND KVB_QRC_ENTRIES "    <file alias=\"${alias}\">${PROJECT_SOURCE_DIR}/${rel}</file>\n")
endforeach()
foreach(alias file IN ZIP_LISTS KVB_ASSET_ALIASES KVB_ASSET_FILES)
  string(APPEND KVB_QRC_ENTRIES "    <file alias=\"${alias}\">${file}</file>\n")
endforeach()
set(KVB_QRC_FILE ${PROJECT_BINARY_DIR}/KVBToolResources.qrc)
# Written only when the content changes, so rcc runs again only then (or when a file changes).
file(CONFIGURE OUTPUT ${KVB_QRC_FILE} CONTENT "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n@KVB_QRC_ENTRIES@  </qresource>\n</RCC>\n" @ONLY)

qt5_add_resources(KVB_QRC_SOURCES ${KVB_QRC_FILE})
add_library(kvb_resources OBJECT ${KVB_QRC_SOURCES})
target_link_libraries(kvb_resources PUBLIC Qt5::Core)

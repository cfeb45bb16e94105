// Qt Quick test main with the controls' and boxes' C++ surroundings (CQmlTestSetup).
#include "CQmlTestSetup.h"
#include "KVBQuickTest.h"

int main(int argc, char** argv)
{
    CQmlTestSetup setup;
    return kvbQuickTestMain(argc, argv, KVB_QUICKTEST_NAME, QUICK_TEST_SOURCE_DIR, &setup);
}

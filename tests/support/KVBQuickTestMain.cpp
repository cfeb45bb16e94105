// Default main of a Qt Quick test without C++ set-up.
#include "KVBQuickTest.h"

int main(int argc, char** argv)
{
    return kvbQuickTestMain(argc, argv, KVB_QUICKTEST_NAME, QUICK_TEST_SOURCE_DIR);
}

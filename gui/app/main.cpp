/*
 * Hands the whole program to CApplication::run() and returns its exit code.
 */
#include "CApplication.h"

int main(int argc, char** argv)
{
    return CApplication::run(argc, argv);
}

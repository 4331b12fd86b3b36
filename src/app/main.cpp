/*
 * Program entry point: AppLauncher does the work and supplies the exit status.
 */
#include "app/AppLauncher.h"

int main(int argc, char* argv[])
{
    return AppLauncher::main(argc, argv);
}

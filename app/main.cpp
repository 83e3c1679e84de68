// The program velmora: the entry routine of the application shell does everything.

#include "UI/Shell/ProgramEntry.h"

int main(int argc, char** argv)
{
    return Velmora::UI::RunProgram(argc, argv);
}

/* A stand-in for an update setup: writes its parent's process id and its argument list,
   one per line, to the file named by VELMORA_UPDATE_STUB_RECORD, then ends. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* path = getenv("VELMORA_UPDATE_STUB_RECORD");
    if (!path)
        return 0;
    char partial[4096];
    snprintf(partial, sizeof partial, "%s.tmp", path);
    FILE* file = fopen(partial, "w");
    if (!file)
        return 1;
    fprintf(file, "ppid=%d\n", (int)getppid());
    for (int i = 0; i < argc; ++i)
        fprintf(file, "%s\n", argv[i]);
    fclose(file);
    return rename(partial, path) == 0 ? 0 : 1;
}

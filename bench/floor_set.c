/* The floor for "vantorra-cli set FILE BOX=TEXT" as a whole process: the
 * least a safe save does. Read the head, change a byte, write a new file
 * beside the savestate (the head, then the rest copied in the kernel,
 * holes kept as holes), fdatasync it, rename it over the savestate, sync the folder, print 21
 * lines. */
#define _GNU_SOURCE
#include "floor_copy.h"

#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    static unsigned char head[23414];
    char temporary[4096], folder[4096];
    if (argc != 3)
        return 2;
    int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (in < 0 || fstat(in, &status) != 0 || pread(in, head, sizeof head, 0) != (ssize_t)sizeof head)
        return 1;
    head[5805] = (unsigned char)atoi(argv[2]);
    snprintf(temporary, sizeof temporary, "%s.floor-XXXXXX", argv[1]);
    int out = mkostemp(temporary, O_CLOEXEC);
    if (out < 0 || pwrite(out, head, sizeof head, 0) != (ssize_t)sizeof head)
        return 1;
    if (floorCopy(in, out, sizeof head, status.st_size) != 0)
        return 1;
    if (fchmod(out, status.st_mode & 07777) != 0 || fdatasync(out) != 0 || close(out) != 0)
        return 1;
    close(in);
    if (rename(temporary, argv[1]) != 0)
        return 1;
    snprintf(folder, sizeof folder, "%s", argv[1]);
    int dir = open(dirname(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0)
        return 1;
    close(dir);
    for (int line = 0; line < 21; ++line)
        printf("box%d\t%u\n", line, head[2 * line] | head[2 * line + 1] << 8);
    return fflush(stdout) == 0 ? 0 : 1;
}

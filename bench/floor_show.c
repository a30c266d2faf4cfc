/* The floor for "vantorra-cli show FILE" as a whole process: open the file,
 * read its head with one pread, print 21 lines. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    static unsigned char head[23414];
    if (argc != 2)
        return 2;
    int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0 || pread(fd, head, sizeof head, 0) != (ssize_t)sizeof head)
        return 1;
    close(fd);
    for (int line = 0; line < 21; ++line)
        printf("box%d\t%u\n", line, head[2 * line] | head[2 * line + 1] << 8);
    return fflush(stdout) == 0 ? 0 : 1;
}

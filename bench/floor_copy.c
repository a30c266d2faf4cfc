/*
 * Walks the source with SEEK_DATA and SEEK_HOLE and copies each data range to the same offset; the
 * closing ftruncate supplies a trailing hole.
 */
#define _GNU_SOURCE
#include "floor_copy.h"

#include <errno.h>
#include <unistd.h>

int floorCopy(int from, int to, off_t begin, off_t end)
{
    off_t position = begin;
    while (position < end) {
        off_t data = lseek(from, position, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; /* only a hole is left */
        if (data < 0 || data >= end)
            break;
        off_t hole = lseek(from, data, SEEK_HOLE);
        if (hole < 0 || hole > end)
            hole = end;
        loff_t in = data, out = data;
        while (in < hole) {
            /* A call may copy less than asked; it advances in and out itself. */
            ssize_t done = copy_file_range(from, &in, to, &out, (size_t)(hole - in), 0);
            if (done <= 0)
                return -1;
        }
        position = hole;
    }
    return ftruncate(to, end);
}

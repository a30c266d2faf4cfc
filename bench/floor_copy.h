/* The floors' copy of a file's bytes from begin to end into another file
 * at the same place, in the kernel, keeping holes as holes (as the save
 * does): only the ranges that hold data are copied, then the new file is
 * given its full length. Returns 0 or -1. */
#pragma once
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif
int floorCopy(int from, int to, off_t begin, off_t end);
#ifdef __cplusplus
}
#endif

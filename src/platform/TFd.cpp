/*
 * Replaces the owned descriptor, closing the old one unless both are the same.
 */
#include "platform/TFd.h"

#include <unistd.h>

void TFd::reset(int fd) {
    if (fFd >= 0 && fFd != fd) ::close(fFd);
    fFd = fd;
}

/* The least any converter must do for a new file, to time mot2hex against: stream the source
 * through user space in 64 KiB blocks into an unnamed file in the destination's folder, and
 * link it under its name at the end, as mot2hex makes a new file.
 * usage: copy_floor SOURCE DESTINATION   (Linux; DESTINATION must not exist) */

#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: copy_floor SOURCE DESTINATION\n", stderr);
        return 2;
    }
    char folder[4096];
    snprintf(folder, sizeof folder, "%s", argv[2]);
    const int in = open(argv[1], O_RDONLY);
    const int out = open(dirname(folder), O_TMPFILE | O_WRONLY, 0666);
    if (in < 0 || out < 0) return 1;
    static char block[1 << 16];
    for (;;) {
        const ssize_t n = read(in, block, sizeof block);
        if (n < 0) return 1;
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t put = write(out, block + done, (size_t)(n - done));
            if (put <= 0) return 1;
            done += put;
        }
    }
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", out);
    if (linkat(AT_FDCWD, self, AT_FDCWD, argv[2], AT_SYMLINK_FOLLOW) != 0) return 1;
    if (close(out) != 0) return 1;
    close(in);
    return 0;
}

/* The least any converter must do for a new file, to time mot2hex against: read the whole
 * source, write it to a new file.
 * usage: copy_floor SOURCE DESTINATION */

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: copy_floor SOURCE DESTINATION\n", stderr);
        return 2;
    }
    const int in = open(argv[1], O_RDONLY);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) return 1;
    const size_t size = (size_t)st.st_size;
    char* text = malloc(size + 1);
    if (text == NULL) return 1;
    size_t have = 0;
    for (;;) {
        const ssize_t n = read(in, text + have, size + 1 - have);
        if (n < 0) return 1;
        if (n == 0) break;
        have += (size_t)n;
    }
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) return 1;
    for (size_t done = 0; done < have;) {
        const ssize_t n = write(out, text + done, have - done);
        if (n <= 0) return 1;
        done += (size_t)n;
    }
    if (close(out) != 0) return 1;
    close(in);
    free(text);
    return 0;
}

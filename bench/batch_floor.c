/* The floor for cohensf2-batch: the least a C program can do per line.
   Reads lines with getline, turns a comma into a point, parses with
   strtold and prints f^2 with printf. No validation, no exact rules. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
    char *line = NULL;
    size_t cap = 0;
    ssize_t len;
    while ((len = getline(&line, &cap, stdin)) > 0) {
        char *comma = strchr(line, ',');
        if (comma) *comma = '.';
        long double x = strtold(line, NULL);
        printf(" f^2 =%6.3f\n", (double)(x / (1.0L - x)));
    }
    free(line);
    return 0;
}

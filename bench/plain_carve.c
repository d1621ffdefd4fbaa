// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for carving speed: the plainest sector-aligned signature carver there is. It reads an image
// 256 KiB at a time, compares the start of every 512-byte sector with a list of signatures, and writes every
// hit's bytes up to the next hit (or up to its type's size limit) to OUTDIR/NNNNNNN.EXT. Nothing is followed
// or checked; a signature that runs over a read's end is not seen.
//
// usage: plain-carve IMAGE OUTDIR EXT:MAXSIZE:OFFSET:HEX...   (OFFSET 1-based within the sector, as in the
//        signature data files)
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define CHUNK (512 * 512)
#define SECTOR 512

struct signature {
    char extension[16];
    uint64_t maxSize;
    size_t offset; // 0-based within the sector
    unsigned char bytes[64];
    size_t length;
};

static int parseSignature(const char* text, struct signature* signature) {
    char hex[160];
    unsigned long long maxSize = 0, offset = 0;
    if (sscanf(text, "%15[^:]:%llu:%llu:%159s", signature->extension, &maxSize, &offset, hex) != 4 ||
        offset < 1)
        return 0;
    signature->maxSize = maxSize;
    signature->offset = (size_t)offset - 1;
    signature->length = strlen(hex) / 2;
    if (signature->length == 0 || signature->length > sizeof signature->bytes)
        return 0;
    for (size_t i = 0; i < signature->length; ++i) {
        unsigned value = 0;
        sscanf(hex + 2 * i, "%2x", &value);
        signature->bytes[i] = (unsigned char)value;
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: plain-carve IMAGE OUTDIR EXT:MAXSIZE:OFFSET:HEX...\n");
        return 2;
    }
    size_t count = (size_t)argc - 3;
    struct signature* signatures = calloc(count, sizeof *signatures);
    for (size_t i = 0; i < count; ++i)
        if (!parseSignature(argv[3 + i], &signatures[i])) {
            fprintf(stderr, "plain-carve: bad signature %s\n", argv[3 + i]);
            return 2;
        }
    FILE* image = fopen(argv[1], "rb");
    if (!image) {
        fprintf(stderr, "plain-carve: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    unsigned char* chunk = malloc(CHUNK);
    FILE* out = NULL;
    uint64_t written = 0, limit = 0, files = 0;
    size_t got;
    while ((got = fread(chunk, 1, CHUNK, image)) > 0) {
        size_t from = 0; // the current file's first byte in this chunk
        for (size_t position = 0; position < got; position += SECTOR) {
            const struct signature* hit = NULL;
            for (size_t i = 0; i < count && !hit; ++i) {
                const struct signature* s = &signatures[i];
                if (position + s->offset + s->length <= got &&
                    memcmp(chunk + position + s->offset, s->bytes, s->length) == 0)
                    hit = s;
            }
            if (!hit)
                continue;
            if (out) {
                size_t take = position - from;
                if (take > limit - written)
                    take = (size_t)(limit - written);
                fwrite(chunk + from, 1, take, out);
                fclose(out);
            }
            char path[4096];
            snprintf(path, sizeof path, "%s/%07llu.%s", argv[2], (unsigned long long)++files, hit->extension);
            out = fopen(path, "wb");
            if (!out) {
                fprintf(stderr, "plain-carve: %s: %s\n", path, strerror(errno));
                return 1;
            }
            written = 0;
            limit = hit->maxSize;
            from = position;
        }
        if (out) {
            size_t take = got - from;
            if (take > limit - written)
                take = (size_t)(limit - written);
            fwrite(chunk + from, 1, take, out);
            written += take;
        }
    }
    if (out)
        fclose(out);
    fclose(image);
    printf("%llu files\n", (unsigned long long)files);
    return 0;
}

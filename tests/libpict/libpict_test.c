/* The library's C interface over the shared PICT corpus, compiled as C: every valid picture
 * opens and renders at several scales, pictures with and without the 512-byte header give the
 * same pixels, the decoder's notes come through, and every malformed file is refused with a
 * reason and renders nothing. Exit code 0 when all holds, 77 (skipped) without the corpus. */
#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_check.h"
#include "tessaro-pict.h"

/* The whole file at `path`, with `lead` zero bytes before it; NULL when it cannot be read. */
static unsigned char* read_file(const char* path, size_t lead, size_t* size) {
    /* Opens in binary mode. An unreadable path returns NULL and leaves *size untouched, and
       open_file then counts that as a failure. */
    FILE* file = fopen(path, "rb");
    if (file == NULL) {
        return NULL;
    }
    unsigned char* bytes = NULL;
    /* The length comes from seeking to the end, and a failed ftell (-1) is refused by the length
       >= 0 test. Example: a 1000-byte file read with lead 512 allocates 1513 bytes and reports
       size 1512. */
    if (fseek(file, 0, SEEK_END) == 0) {
        const long length = ftell(file);
        if (length >= 0 && fseek(file, 0, SEEK_SET) == 0) {
            /* calloc zeroes the lead bytes, so a lead of 512 puts a header of zeros before the
               file's own bytes. The one extra byte keeps the request above zero even for an empty
               file. */
            bytes = calloc((size_t)length + lead + 1, 1);
            /* A short read frees the buffer and returns NULL. *size is still set, but callers look
               only at the returned pointer. */
            if (bytes != NULL && fread(bytes + lead, 1, (size_t)length, file) != (size_t)length) {
                free(bytes);
                bytes = NULL;
            }
            *size = (size_t)length + lead;
        }
    }
    fclose(file);
    return bytes;
}

/* Returns NULL both when the file cannot be read and when the library returns no picture, so
   callers simply skip that file. */
static tessaro_pict* open_file(const char* folder, const char* name, size_t lead) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    size_t size = 0;
    unsigned char* bytes = read_file(path, lead, &size);
    if (bytes == NULL) {
        fprintf(stderr, "cannot read %s\n", path);
        ++failures;
        return NULL;
    }
    /* The size passed includes any lead bytes, so the library sees the zero header as part of the
       data. */
    tessaro_pict* picture = tessaro_pict_open(bytes, size);
    free(bytes); /* the picture keeps nothing of the caller's memory */
    CHECK(picture != NULL, "%s: no picture", name);
    return picture;
}

/* The picture rendered at `scale` into fresh memory with rows `pad` bytes longer than needed;
 * NULL when it does not render. */
static unsigned char* render(const tessaro_pict* picture, double scale, size_t pad, int* width,
                             int* height) {
    /* scaled_size fills width and height before any pixel memory exists, so the caller's sizes are
       set even if rendering then fails. */
    if (!tessaro_pict_scaled_size(picture, scale, width, height)) {
        return NULL;
    }
    /* Each row is four bytes per pixel plus pad. Example: width 8 with pad 3 gives stride 35, so a
       renderer that assumed packed rows would write pixels in the wrong place. */
    const size_t stride = (size_t)*width * 4 + pad;
    unsigned char* rgba = malloc(stride * (size_t)*height);
    if (rgba != NULL && !tessaro_pict_render(picture, scale, rgba, stride)) {
        free(rgba);
        rgba = NULL;
    }
    return rgba;
}

static int is_listed(const char* name, const char* const* list, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (strcmp(name, list[i]) == 0) {
            return 1;
        }
    }
    return 0;
}

/* Every valid file is drawn, text included (no application object is needed), and renders at
 * its size, halved, doubled and shrunk to a few pixels. */
static void valid_files(const char* folder) {
    DIR* dir = opendir(folder);
    CHECK(dir != NULL, "%s cannot be listed", folder);
    if (dir == NULL) {
        return;
    }
    /* seen counts every non-hidden entry and drawn only those that open without an error. The
       final check needs them equal and the folder not empty. */
    int drawn = 0;
    int seen = 0;
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        /* Skips ".", ".." and hidden files alike. */
        if (entry->d_name[0] == '.') {
            continue;
        }
        ++seen;
        tessaro_pict* picture = open_file(folder, entry->d_name, 0);
        if (picture == NULL) {
            continue;
        }
        const char* error = tessaro_pict_error(picture);
        CHECK(error == NULL, "%s: not drawn: %s", entry->d_name, error);
        if (error != NULL) {
            tessaro_pict_free(picture);
            continue;
        }
        ++drawn;
        int width = 0, height = 0;
        tessaro_pict_frame(picture, &width, &height);
        CHECK(width > 0 && height > 0, "%s: frame %dx%d", entry->d_name, width, height);
        double x_dpi = 0, y_dpi = 0;
        tessaro_pict_resolution(picture, &x_dpi, &y_dpi);
        CHECK(x_dpi >= 1 && y_dpi >= 1, "%s: resolution %gx%g", entry->d_name, x_dpi, y_dpi);
        /* Expected sizes round and never fall below 1. Example: 0.01 of an 8x8 frame rounds to 0
           and fmax raises it to 1x1, while 0.5 of 127x64 gives 64x32. */
        const double scales[] = {1.0, 0.5, 2.0, 0.01};
        for (size_t i = 0; i < sizeof scales / sizeof *scales; ++i) {
            int w = 0, h = 0;
            unsigned char* rgba = render(picture, scales[i], 3, &w, &h);
            CHECK(rgba != NULL, "%s: no render at %g", entry->d_name, scales[i]);
            CHECK(w == (int)fmax(1, round(width * scales[i])) &&
                      h == (int)fmax(1, round(height * scales[i])),
                  "%s: %dx%d at %g", entry->d_name, w, h, scales[i]);
            /* Only the first pixel is checked, and only for pictures that report no alpha; their
               output must be fully opaque. */
            if (rgba != NULL && !tessaro_pict_has_alpha(picture)) {
                CHECK(rgba[3] == 255, "%s: alpha %d at %g", entry->d_name, rgba[3], scales[i]);
            }
            free(rgba);
        }
        tessaro_pict_free(picture);
    }
    closedir(dir);
    CHECK(drawn == seen && seen > 0, "%d of %d drawn", drawn, seen);
}

/* The same picture with and without the 512-byte header, and given a header of zeros here,
 * renders the same pixels. */
static void header_or_not(const char* folder) {
    /* Each pair is a headerless file and its headed twin. The headerless file is also opened a
       third time with 512 zero bytes put in front. */
    static const char* const pairs[][2] = {
        {"noheader-psharp-pal8.pct", "psharp-pal8.pct"},
        {"noheader-tm-mire32.pict", "tm-mire32.pict"},
    };
    for (size_t i = 0; i < sizeof pairs / sizeof *pairs; ++i) {
        tessaro_pict* bare = open_file(folder, pairs[i][0], 0);
        tessaro_pict* headed = open_file(folder, pairs[i][1], 0);
        tessaro_pict* given = open_file(folder, pairs[i][0], 512);
        if (bare != NULL && headed != NULL && given != NULL) {
            int w[3], h[3];
            /* All three render at scale 1 with no pad, so rows are packed and one memcmp over
               width*height*4 bytes covers every pixel. */
            unsigned char* a = render(bare, 1.0, 0, &w[0], &h[0]);
            unsigned char* b = render(headed, 1.0, 0, &w[1], &h[1]);
            unsigned char* c = render(given, 1.0, 0, &w[2], &h[2]);
            CHECK(a != NULL && b != NULL && c != NULL, "%s: not rendered", pairs[i][0]);
            if (a != NULL && b != NULL && c != NULL) {
                CHECK(w[0] == w[1] && h[0] == h[1] && w[0] == w[2] && h[0] == h[2],
                      "%s: sizes differ", pairs[i][0]);
                const size_t bytes = (size_t)w[0] * (size_t)h[0] * 4;
                CHECK(memcmp(a, b, bytes) == 0 && memcmp(a, c, bytes) == 0, "%s: pixels differ",
                      pairs[i][0]);
            }
            free(a);
            free(b);
            free(c);
        }
        /* Any of the three may be NULL here, so tessaro_pict_free must accept NULL, which
           malformed_files also checks directly. */
        tessaro_pict_free(bare);
        tessaro_pict_free(headed);
        tessaro_pict_free(given);
    }
}

/* Known frames and notes. */
static void frames_and_notes(const char* folder) {
    /* A width of -1 leaves the frame unchecked. An empty note requires empty notes; any other note
       must appear somewhere within the notes. */
    static const struct {
        const char* file;
        int width, height;
        const char* note; /* "" for none */
    } rows[] = {
        {"exiftool-PICT.pict", 8, 8, ""},
        {"noheader-psharp-pal1.pict", 127, 64, ""},
        {"qdv-Wahlenstadt.pict", -1, -1, "mode 23"},
        {"tm-J19.pict", -1, -1, "stand-in"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof *rows; ++i) {
        tessaro_pict* picture = open_file(folder, rows[i].file, 0);
        if (picture == NULL) {
            continue;
        }
        CHECK(tessaro_pict_error(picture) == NULL, "%s: %s", rows[i].file,
              tessaro_pict_error(picture));
        int width = 0, height = 0;
        tessaro_pict_frame(picture, &width, &height);
        if (rows[i].width > 0) {
            CHECK(width == rows[i].width && height == rows[i].height, "%s: frame %dx%d",
                  rows[i].file, width, height);
        }
        /* The notes are read without a NULL test, so the library must return a string even when
           there is nothing to note. */
        const char* notes = tessaro_pict_notes(picture);
        if (rows[i].note[0] == '\0') {
            CHECK(notes[0] == '\0', "%s: notes \"%s\"", rows[i].file, notes);
        } else {
            CHECK(strstr(notes, rows[i].note) != NULL, "%s: notes \"%s\"", rows[i].file, notes);
        }
        tessaro_pict_free(picture);
    }
}

/* Malformed files are refused with a reason, show no frame and render nothing; the one whose
 * damage leaves the whole picture is drawn. Bad arguments are refused. */
static void malformed_files(const char* folder) {
    /* Only files listed here are expected to open without an error. Every other malformed file
       must carry a non-empty reason. */
    static const char* const whole[] = {"trunc-psharp-rgb32-noend.pict"};
    DIR* dir = opendir(folder);
    CHECK(dir != NULL, "%s cannot be listed", folder);
    if (dir == NULL) {
        return;
    }
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        tessaro_pict* picture = open_file(folder, entry->d_name, 0);
        if (picture == NULL) {
            continue;
        }
        const char* error = tessaro_pict_error(picture);
        if (is_listed(entry->d_name, whole, 1)) {
            CHECK(error == NULL, "%s: %s", entry->d_name, error);
        } else {
            CHECK(error != NULL && error[0] != '\0', "%s: not refused", entry->d_name);
            /* The frame starts at -1, so a call that wrote nothing would fail the check; a refused
               picture must report 0x0. */
            int width = -1, height = -1;
            tessaro_pict_frame(picture, &width, &height);
            CHECK(width == 0 && height == 0, "%s: frame %dx%d", entry->d_name, width, height);
            /* The one-pixel buffer is preset, and a stride of 4 fits it exactly. A refused render
               must return false and leave the first byte at its old value. */
            unsigned char pixel[4] = {1, 2, 3, 4};
            CHECK(!tessaro_pict_render(picture, 1.0, pixel, 4) && pixel[0] == 1, "%s: rendered",
                  entry->d_name);
        }
        tessaro_pict_free(picture);
    }
    closedir(dir);

    /* NULL data of size 0 must still give a picture object that carries an error, not a NULL. */
    tessaro_pict* empty = tessaro_pict_open(NULL, 0);
    CHECK(empty != NULL && tessaro_pict_error(empty) != NULL, "empty data not refused");
    tessaro_pict_free(empty);
    /* Freeing NULL must be harmless, and asking NULL for its error must still give a reason. */
    tessaro_pict_free(NULL);
    CHECK(tessaro_pict_error(NULL) != NULL, "no reason for no picture");
}

/* Scales that give no picture are refused without touching memory. */
static void bad_scales(const char* folder) {
    tessaro_pict* picture = open_file(folder, "exiftool-PICT.pict", 0);
    if (picture == NULL) {
        return;
    }
    /* Covers zero, negative, NaN, infinite and huge scales. 1e6 on the 8x8 frame would ask for
       8,000,000 pixels on each side. */
    const double scales[] = {0.0, -1.0, NAN, INFINITY, 1e6};
    /* 8x8 RGBA pixels at stride 32, the packed length of one 8-pixel row. A stride of 31 is one
       byte short. */
    unsigned char pixels[8 * 8 * 4] = {0};
    for (size_t i = 0; i < sizeof scales / sizeof *scales; ++i) {
        /* The sizes are preset to -1, so each refusal must also reset them to 0. */
        int w = -1, h = -1;
        CHECK(!tessaro_pict_scaled_size(picture, scales[i], &w, &h) && w == 0 && h == 0,
              "scale %g accepted", scales[i]);
        CHECK(!tessaro_pict_render(picture, scales[i], pixels, 32), "scale %g rendered", scales[i]);
    }
    CHECK(!tessaro_pict_render(picture, 1.0, pixels, 31), "short stride accepted");
    CHECK(!tessaro_pict_render(picture, 1.0, NULL, 32), "no memory accepted");
    tessaro_pict_free(picture);
}

int main(int argc, char** argv) {
    /* Exits with 2 on wrong usage, before anything is opened. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s CORPUS\n", argv[0]);
        return 2;
    }
    char valid[4096], malformed[4096];
    snprintf(valid, sizeof valid, "%s/valid", argv[1]);
    snprintf(malformed, sizeof malformed, "%s/malformed", argv[1]);
    /* Only the valid folder is probed for the skip. A missing malformed folder counts as a failure
       in malformed_files instead. */
    DIR* probe = opendir(valid);
    if (probe == NULL) {
        printf("skipped: the PICT corpus is not at %s\n", argv[1]);
        return 77;
    }
    closedir(probe);
    /* The checks each reopen their own files, so their order shares no state; only the failure
       count gathers across them. */
    CHECK(strlen(tessaro_pict_version()) > 0, "no version");
    valid_files(valid);
    header_or_not(valid);
    frames_and_notes(valid);
    malformed_files(malformed);
    bad_scales(valid);
    /* Any failed check in any group turns the whole run into exit code 1. */
    if (failures > 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("libtessaro-pict ok\n");
    return 0;
}

/* The gdk-pixbuf loader through the real gdk-pixbuf (GDK_PIXBUF_MODULE_FILE names a cache that
 * lists it): every valid corpus picture loads whole, at a smaller asked size and in small
 * increments, a picture without its extension is known by its signature, and every malformed
 * file gives a GError with the decoder's reason instead of harming the program.
 * Usage: pixbuf_test CORPUS. Exit code 77 without the corpus. */
#include <dirent.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <string.h>

#include "c_check.h"
#include "tessaro-pict.h"

/* The frame the library gives for the file, 0 x 0 when it refuses it. */
static void library_frame(const char* path, int* width, int* height) {
    gchar* bytes = NULL;
    gsize size = 0;
    *width = 0;
    *height = 0;
    if (g_file_get_contents(path, &bytes, &size, NULL)) {
        tessaro_pict* picture = tessaro_pict_open(bytes, size);
        tessaro_pict_frame(picture, width, height);
        tessaro_pict_free(picture);
        g_free(bytes);
    }
}

/* The picture loaded through a GdkPixbufLoader fed `chunk` bytes at a time. */
static GdkPixbuf* load_in_pieces(const char* path, gsize chunk, GError** error) {
    gchar* bytes = NULL;
    gsize size = 0;
    if (!g_file_get_contents(path, &bytes, &size, error)) {
        return NULL;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("pict", error);
    GdkPixbuf* pixbuf = NULL;
    gboolean fed = loader != NULL;
    for (gsize at = 0; fed && at < size; at += chunk) {
        fed = gdk_pixbuf_loader_write(loader, (const guchar*)bytes + at, MIN(chunk, size - at),
                                      error);
    }
    if (loader != NULL) {
        if (gdk_pixbuf_loader_close(loader, fed ? error : NULL) && fed) {
            pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
            if (pixbuf != NULL) {
                g_object_ref(pixbuf);
            }
        }
        g_object_unref(loader);
    }
    g_free(bytes);
    return pixbuf;
}

static void valid_files(const char* folder) {
    GDir* dir = g_dir_open(folder, 0, NULL);
    CHECK(dir != NULL, "%s cannot be listed", folder);
    if (dir == NULL) {
        return;
    }
    int seen = 0;
    const gchar* name;
    while ((name = g_dir_read_name(dir)) != NULL) {
        gchar* path = g_build_filename(folder, name, NULL);
        ++seen;
        int width = 0, height = 0;
        library_frame(path, &width, &height);
        GError* error = NULL;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path, &error);
        CHECK(pixbuf != NULL, "%s: %s", name, error ? error->message : "no picture");
        if (pixbuf != NULL) {
            CHECK(gdk_pixbuf_get_width(pixbuf) == width && gdk_pixbuf_get_height(pixbuf) == height,
                  "%s: %dx%d, frame %dx%d", name, gdk_pixbuf_get_width(pixbuf),
                  gdk_pixbuf_get_height(pixbuf), width, height);
            g_object_unref(pixbuf);
        }
        g_clear_error(&error);
        /* A thumbnail-sized load fits the box and keeps the shape. */
        pixbuf = gdk_pixbuf_new_from_file_at_size(path, 64, 64, &error);
        CHECK(pixbuf != NULL, "%s at 64: %s", name, error ? error->message : "no picture");
        if (pixbuf != NULL) {
            const int w = gdk_pixbuf_get_width(pixbuf);
            const int h = gdk_pixbuf_get_height(pixbuf);
            CHECK(w <= 64 && h <= 64 && (w == 64 || h == 64 || (width <= 64 && height <= 64)),
                  "%s at 64: %dx%d", name, w, h);
            g_object_unref(pixbuf);
        }
        g_clear_error(&error);
        g_free(path);
    }
    g_dir_close(dir);
    CHECK(seen > 0, "no files in %s", folder);
}

/* Fed in pieces, a picture comes out the same as from the file; copied to a name without an
 * extension, it is known by its content, with and without the 512-byte header. (gdk-pixbuf
 * asks the desktop's shared MIME database first, whose magic for image/x-pict knows the
 * extended version 2 header only: the last picture, version 1, is left out of that check.) */
static void pieces_and_signature(const char* folder) {
    static const char* const names[] = {"tm-carte.pict", "noheader-tm-mire32.pict",
                                        "psharp-pal1.pict"};
    const size_t known_by_content = 2;
    for (size_t i = 0; i < G_N_ELEMENTS(names); ++i) {
        gchar* path = g_build_filename(folder, names[i], NULL);
        GError* error = NULL;
        GdkPixbuf* whole = gdk_pixbuf_new_from_file(path, &error);
        GdkPixbuf* pieces = load_in_pieces(path, 100, &error);
        CHECK(whole != NULL && pieces != NULL, "%s: %s", names[i],
              error ? error->message : "no picture");
        if (whole != NULL && pieces != NULL) {
            const gsize bytes = gdk_pixbuf_get_byte_length(whole);
            CHECK(bytes == gdk_pixbuf_get_byte_length(pieces) &&
                      memcmp(gdk_pixbuf_read_pixels(whole), gdk_pixbuf_read_pixels(pieces),
                             bytes) == 0,
                  "%s: pieces differ", names[i]);
        }
        g_clear_object(&whole);
        g_clear_object(&pieces);
        g_clear_error(&error);

        gchar* bytes = NULL;
        gsize size = 0;
        gchar* plain = g_build_filename(g_get_tmp_dir(), "pixbuf-test-picture", NULL);
        if (i < known_by_content && g_file_get_contents(path, &bytes, &size, NULL) &&
            g_file_set_contents(plain, bytes, (gssize)size, NULL)) {
            int w = 0, h = 0;
            GdkPixbufFormat* format = gdk_pixbuf_get_file_info(plain, &w, &h);
            CHECK(format != NULL && strcmp(gdk_pixbuf_format_get_name(format), "pict") == 0,
                  "%s: not known by its signature", names[i]);
            g_unlink(plain);
        }
        g_free(bytes);
        g_free(plain);
        g_free(path);
    }
}

static void malformed_files(const char* folder) {
    GDir* dir = g_dir_open(folder, 0, NULL);
    CHECK(dir != NULL, "%s cannot be listed", folder);
    if (dir == NULL) {
        return;
    }
    const gchar* name;
    while ((name = g_dir_read_name(dir)) != NULL) {
        gchar* path = g_build_filename(folder, name, NULL);
        int width = 0, height = 0;
        library_frame(path, &width, &height);
        GError* error = NULL;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path, &error);
        GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path, NULL, NULL);
        const gboolean ours =
            format != NULL && strcmp(gdk_pixbuf_format_get_name(format), "pict") == 0;
        if (width > 0) {
            CHECK(pixbuf != NULL, "%s: %s", name, error ? error->message : "no picture");
        } else if (ours) {
            /* Taken for a PICT picture and refused: the decoder's reason. */
            CHECK(pixbuf == NULL && error != NULL, "%s: no error", name);
            if (error != NULL) {
                CHECK(strstr(error->message, "PICT picture not readable: ") != NULL, "%s: %s", name,
                      error->message);
            }
        } else {
            /* Not taken for PICT (an empty file, a PNG named .pict): gdk-pixbuf's own business,
             * but never a picture from this loader. */
            CHECK(pixbuf == NULL || format != NULL, "%s: a picture of no format", name);
        }
        g_clear_object(&pixbuf);
        g_clear_error(&error);
        /* Cut into pieces, it fails the same way. */
        pixbuf = load_in_pieces(path, 7, &error);
        CHECK((pixbuf != NULL) == (width > 0), "%s: in pieces as PICT", name);
        g_clear_object(&pixbuf);
        g_clear_error(&error);
        g_free(path);
    }
    g_dir_close(dir);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s CORPUS\n", argv[0]);
        return 2;
    }
    gchar* valid = g_build_filename(argv[1], "valid", NULL);
    gchar* malformed = g_build_filename(argv[1], "malformed", NULL);
    if (!g_file_test(valid, G_FILE_TEST_IS_DIR)) {
        printf("skipped: the PICT corpus is not at %s\n", argv[1]);
        return 77;
    }
    valid_files(valid);
    pieces_and_signature(valid);
    malformed_files(malformed);
    g_free(valid);
    g_free(malformed);
    if (failures > 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("pixbuf loader ok\n");
    return 0;
}

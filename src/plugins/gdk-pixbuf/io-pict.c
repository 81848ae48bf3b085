/* A gdk-pixbuf loader for Macintosh PICT pictures, on libtessaro-pict: every GTK program (image
 * viewers, file choosers, thumbnailers) reads PICT through it.
 *
 * The decoder needs the whole picture, so the incremental interface keeps the bytes it is given
 * and decodes them when loading stops; a picture the decoder refuses gives a GError with its
 * reason. A size asked through the size function is honoured by rendering smaller, never
 * larger (gdk-pixbuf scales the rest). */
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND
#include <gmodule.h>
#include <stdlib.h>
#include <string.h>

#include "tessaro-pict.h"

/* The largest picture file taken, as the program itself takes. */
#define MAX_PICTURE_BYTES ((gsize)256 << 20)

typedef struct {
    GdkPixbufModuleSizeFunc size_func;
    GdkPixbufModulePreparedFunc prepared_func;
    GdkPixbufModuleUpdatedFunc updated_func;
    gpointer user_data;
    GByteArray* bytes;
} PictContext;

static gpointer begin_load(GdkPixbufModuleSizeFunc size_func,
                           GdkPixbufModulePreparedFunc prepared_func,
                           GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data,
                           GError** error) {
    (void)error;
    PictContext* context = g_new0(PictContext, 1);
    context->size_func = size_func;
    context->prepared_func = prepared_func;
    context->updated_func = updated_func;
    context->user_data = user_data;
    context->bytes = g_byte_array_new();
    return context;
}

static gboolean load_increment(gpointer data, const guchar* buffer, guint size, GError** error) {
    PictContext* context = data;
    if (context->bytes->len + (gsize)size > MAX_PICTURE_BYTES) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "PICT file too large");
        return FALSE;
    }
    g_byte_array_append(context->bytes, buffer, size);
    return TRUE;
}

/* Decodes the picture and hands it on at the size asked (or smaller); FALSE with `error` set
 * when it cannot be drawn. */
static gboolean deliver(PictContext* context, GError** error) {
    tessaro_pict* picture = tessaro_pict_open(context->bytes->data, context->bytes->len);
    if (picture == NULL) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "not enough memory to decode the PICT picture");
        return FALSE;
    }
    const char* reason = tessaro_pict_error(picture);
    if (reason != NULL) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                    "PICT picture not readable: %s", reason);
        tessaro_pict_free(picture);
        return FALSE;
    }
    int width = 0;
    int height = 0;
    tessaro_pict_frame(picture, &width, &height);
    int wanted_width = width;
    int wanted_height = height;
    if (context->size_func != NULL) {
        (*context->size_func)(&wanted_width, &wanted_height, context->user_data);
        if (wanted_width <= 0 || wanted_height <= 0) {
            tessaro_pict_free(picture); /* only the size was asked */
            return TRUE;
        }
    }
    double scale = MIN((double)wanted_width / width, (double)wanted_height / height);
    if (scale > 1) {
        scale = 1;
    }
    int out_width = 0;
    int out_height = 0;
    tessaro_pict_scaled_size(picture, scale, &out_width, &out_height);
    const gboolean alpha = tessaro_pict_has_alpha(picture) != 0;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, out_width, out_height);
    guint8* rgba = g_try_malloc((gsize)out_width * 4 * (gsize)out_height);
    if (pixbuf == NULL || rgba == NULL) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "not enough memory for the PICT picture");
        g_clear_object(&pixbuf);
        g_free(rgba);
        tessaro_pict_free(picture);
        return FALSE;
    }
    tessaro_pict_render(picture, scale, rgba, (size_t)out_width * 4);
    tessaro_pict_free(picture);
    guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < out_height; ++y) {
        const guint8* from = rgba + (gsize)y * out_width * 4;
        guint8* to = pixels + (gsize)y * stride;
        if (alpha) {
            memcpy(to, from, (gsize)out_width * 4);
        } else {
            for (int x = 0; x < out_width; ++x) {
                memcpy(to + x * 3, from + x * 4, 3);
            }
        }
    }
    g_free(rgba);
    if (context->prepared_func != NULL) {
        (*context->prepared_func)(pixbuf, NULL, context->user_data);
    }
    if (context->updated_func != NULL) {
        (*context->updated_func)(pixbuf, 0, 0, out_width, out_height, context->user_data);
    }
    g_object_unref(pixbuf);
    return TRUE;
}

static gboolean stop_load(gpointer data, GError** error) {
    PictContext* context = data;
    const gboolean delivered = deliver(context, error);
    g_byte_array_unref(context->bytes);
    g_free(context);
    return delivered;
}

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

void fill_vtable(GdkPixbufModule* module) {
    module->begin_load = begin_load;
    module->stop_load = stop_load;
    module->load_increment = load_increment;
}

/* A pattern that matches the picture's version opcode `opcode` (its bytes, with 'z' in `zeros`
 * where a byte is zero) at `offset` of the file. */
static GdkPixbufModulePattern version_at(gsize offset, const char* opcode, const char* mask,
                                         int relevance) {
    GdkPixbufModulePattern pattern;
    const gsize length = offset + strlen(mask);
    pattern.prefix = g_malloc0(length + 1);
    pattern.mask = g_malloc0(length + 1);
    memset(pattern.prefix, 'x', offset);
    memset(pattern.mask, 'x', offset); /* any byte before it */
    memcpy(pattern.prefix + offset, opcode, strlen(mask));
    memcpy(pattern.mask + offset, mask, strlen(mask));
    pattern.relevance = relevance;
    return pattern;
}

void fill_info(GdkPixbufFormat* info) {
    /* The version opcode after the size and frame (10 bytes), after the 512-byte file header
     * or without it: 0x0011 0x02FF for version 2, 0x1101 for version 1. */
    static GdkPixbufModulePattern signature[5];
    signature[0] = version_at(522, "x\x11\x02\xff", "z   ", 100);
    signature[1] = version_at(10, "x\x11\x02\xff", "z   ", 80);
    signature[2] = version_at(522, "\x11\x01", "  ", 60);
    signature[3] = version_at(10, "\x11\x01", "  ", 40);
    signature[4] = (GdkPixbufModulePattern){NULL, NULL, 0};
    static gchar* mime_types[] = {"image/x-pict", NULL};
    static gchar* extensions[] = {"pict", "pct", "pic", NULL};
    info->name = "pict";
    info->signature = signature;
    info->description = "Macintosh PICT";
    info->mime_types = mime_types;
    info->extensions = extensions;
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = "GPL";
}

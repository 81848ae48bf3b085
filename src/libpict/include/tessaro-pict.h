/* tessaro-pict: Macintosh PICT pictures (QuickDraw versions 1 and 2, QuickTime-compressed
 * pixels) decoded in process, with a small C interface.
 *
 * A picture is opened from bytes in memory (a .pict file with its 512-byte header, or PICT
 * data without it, as resources and the clipboard hold it). Opening decodes the whole picture
 * within fixed limits of size, memory and time; a malformed, cut-off or oversized picture is
 * refused with a reason and nothing is drawn. An opened picture is then rendered at any scale
 * into memory the caller owns.
 *
 * Copyright 2024 Brunhalt. GPL-3.0-or-later.
 *
 * Threads: different pictures may be used on different threads at once; one picture must not
 * be used by two threads at once. No function keeps a pointer to the caller's memory. */
#ifndef TESSARO_PICT_H
#define TESSARO_PICT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library, "2.4" for instance. */
const char* tessaro_pict_version(void);

typedef struct tessaro_pict tessaro_pict;

/* Decodes the `size` bytes at `data`. Returns a picture to free with tessaro_pict_free, or NULL
 * only when the memory for it is not there. When the bytes are not a picture this decoder can
 * draw, the returned picture carries the reason (tessaro_pict_error) and draws nothing. */
tessaro_pict* tessaro_pict_open(const void* data, size_t size);

/* Why the picture cannot be drawn, in English, or NULL when it can. Valid until the picture is
 * freed. */
const char* tessaro_pict_error(const tessaro_pict* picture);

/* The picture's frame in pixels at its own resolution: 0 and 0 after an error. */
void tessaro_pict_frame(const tessaro_pict* picture, int* width, int* height);

/* The resolution the picture records in dots per inch (72 unless it says otherwise). */
void tessaro_pict_resolution(const tessaro_pict* picture, double* x_dpi, double* y_dpi);

/* 1 when some pixel of the picture is not fully opaque, else 0. */
int tessaro_pict_has_alpha(const tessaro_pict* picture);

/* The decoder's notes: what it drew otherwise than the picture asks or left out on purpose,
 * in English, separated by "; ". An empty string when there is nothing to say. Valid until the
 * picture is freed. */
const char* tessaro_pict_notes(const tessaro_pict* picture);

/* The size of the picture rendered at `scale` (the frame times scale, rounded to the nearest
 * pixel, at least 1 by 1). Returns 0 and sets both to 0 after an error or for a scale that is
 * not a positive finite number or gives a side above 65535 pixels; else 1. */
int tessaro_pict_scaled_size(const tessaro_pict* picture, double scale, int* width, int* height);

/* Renders the picture at `scale` into `rgba`: tessaro_pict_scaled_size rows, the first at
 * `rgba`, each `stride` bytes apart, four bytes a pixel (red, green, blue, alpha, alpha not
 * premultiplied). Each pixel is the average of the part of the picture it covers, weighted by
 * area (a box filter, so a larger picture repeats pixels). Returns 1 when drawn; 0 after an error,
 * for a bad scale or a stride below four bytes a pixel, and then the memory is not touched. */
int tessaro_pict_render(const tessaro_pict* picture, double scale, uint8_t* rgba, size_t stride);

/* Frees the picture; NULL is allowed. */
void tessaro_pict_free(tessaro_pict* picture);

#ifdef __cplusplus
}
#endif

#endif /* TESSARO_PICT_H */

#pragma once
// Bridges image records and Cairo image surfaces: the premultiplied surface that drawing uses
// (kept with the image as its native copy; over the image's own pixels when they are held
// premultiplied or are opaque) and captures of a surface into a new image.
#include <cairo.h>

#include "xg/XGImage.h"
#include "xg/XGTypes.h"

class XGImageCairo {
public:
    // The image's premultiplied ARGB32 surface, made on first use and kept with the image until
    // its pixels change. The image keeps ownership; null for an image without pixels (one that
    // waits to be decoded is decoded now).
    static cairo_surface_t* GetSurface(XGImage* image);

    // A new image (reference count 1) of rect's pixels of an ARGB32 or RGB24 image surface, in
    // the surface's device pixels, with every alpha set to 255. Null when rect is empty.
    static XGImage* CaptureSurface(cairo_surface_t* surface, const XGRect& rect);
};

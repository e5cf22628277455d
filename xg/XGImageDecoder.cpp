#include "xg/XGImageDecoder.h"

#include "xg/XGBmpDecoder.h"
#include "xg/XGPngDecoder.h"

TvStatus XGImageDecoder::Decode(const std::uint8_t* data, std::size_t size, XGDecodedImage& out) {
    if (!data || size < 2)
        return kTvErrBadArgument;
    if (data[0] == 'B' && data[1] == 'M')
        return XGBmpDecoder::Decode(data, size, out);
    return XGPngDecoder::Decode(data, size, out);
}

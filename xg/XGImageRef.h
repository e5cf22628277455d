#pragma once
// Owning reference to an image: adds a reference when it takes one, releases it when dropped.
#include <utility>

#include "xg/XGImage.h"

class XGImageRef {
public:
    XGImageRef() = default;
    // Adds a reference to image (may be null).
    explicit XGImageRef(XGImage* image) : m_image(image) {
        if (m_image)
            m_image->AddRef();
    }
    // Takes over a reference the caller already owns (e.g. a freshly created image).
    static XGImageRef Adopt(XGImage* image) {
        XGImageRef ref;
        ref.m_image = image;
        return ref;
    }
    XGImageRef(const XGImageRef& other) : XGImageRef(other.m_image) {}
    XGImageRef(XGImageRef&& other) noexcept : m_image(std::exchange(other.m_image, nullptr)) {}
    XGImageRef& operator=(XGImageRef other) noexcept {
        std::swap(m_image, other.m_image);
        return *this;
    }
    ~XGImageRef() { Reset(); }

    void Reset() {
        if (m_image)
            std::exchange(m_image, nullptr)->Release();
    }
    XGImage* Get() const { return m_image; }
    XGImage* operator->() const { return m_image; }
    explicit operator bool() const { return m_image != nullptr; }

private:
    XGImage* m_image = nullptr;
};

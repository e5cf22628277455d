/*
 * Lets widget drawing be timed without a display: the root widget draws through BeginDraw and
 * EndDraw into memory, while Present only counts pixels and copies none. A caller reads that count
 * through TakeArea, which also resets it, so one call before a measured stretch discards earlier
 * presents.
 */
#pragma once
// A window port over a Cairo image surface, as the window's port draws: a new context per
// redraw. It adds up the area it is asked to present; everything native is absent.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "xg/XGRootWidget.h"
#include "xg/XGWindowPort.h"
#include "xg/cairo/XGDrawContextCairo.h"

class CairoBenchPort : public XGWindowPort {
public:
    CairoBenchPort(std::int32_t width, std::int32_t height)
        : m_width(width), m_height(height),
          m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          m_root(new XGRootWidget(this, width, height)) {}
    // The root goes first, while the port it was given is still whole. m_context outlives this
    // body, so a draw should have ended by then.
    ~CairoBenchPort() override {
        delete m_root;
        cairo_surface_destroy(m_surface);
    }
    // Both raw pointers are owned here; a copy would free them twice.
    CairoBenchPort(const CairoBenchPort&) = delete;
    CairoBenchPort& operator=(const CairoBenchPort&) = delete;

    void* GetNativeWindow() const override { return nullptr; }
    void* GetNativeView() const override { return nullptr; }
    // The port keeps ownership: the returned pointer is valid until EndDraw or the next BeginDraw.
    XGDrawContext* BeginDraw() override {
        m_context = std::make_unique<XGDrawContextCairo>(m_surface);
        return m_context.get();
    }
    void EndDraw() override {
        // The context goes before the flush, so whatever it still does to the surface is covered.
        m_context.reset();
        cairo_surface_flush(m_surface);
    }
    void Present(const XGRect* rect) override {
        // Null means the whole surface: at 739 by 628 that adds 464092. Overlapping rectangles
        // count twice, and nothing is clipped.
        const XGRect r = rect ? *rect : XGRect{0, 0, m_width, m_height};
        m_area += static_cast<std::int64_t>(XGRectWidth(r)) * XGRectHeight(r);
    }
    XGRootWidget* GetRootWidget() const override { return m_root; }
    void SetClientSize(std::int32_t, std::int32_t) override {}
    XGImage* CaptureImage(const XGRect&) override { return nullptr; }
    bool ShowNativeMenu(XGNativeMenu*, const XGPoint&) override { return false; }
    void BeginTextEdit(XGTextEditWidget*) override {}
    XGTextEditWidget* GetTextEditWidget() const override { return nullptr; }
    void CancelTextEdit() override {}
    bool StartDrag(XGDragData*, std::uint8_t, XGImage*, const XGPoint&, DragCompletion) override {
        return false;
    }
    void SetDropEnabled(bool) override {}
    bool PostMessageToHandler(std::uint32_t, std::uint32_t) override { return false; }
    std::shared_ptr<XGPostLink> GetPostLink() const override { return nullptr; }
    void SetMessageHandler(IMsgHandler*, std::uint32_t) override {}
    void SetMessageCallback(MessageCallback, std::uint32_t) override {}
    void SetCursor(std::uint32_t) override {}

    // Pixels presented since the last call.
    std::int64_t TakeArea() { return std::exchange(m_area, 0); }

private:
    std::int32_t m_width;
    std::int32_t m_height;
    cairo_surface_t* m_surface;
    std::unique_ptr<XGDrawContextCairo> m_context;
    // Declared after m_surface, so the surface exists when the root is built.
    XGRootWidget* m_root;
    std::int64_t m_area = 0;
};

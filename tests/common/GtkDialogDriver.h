#pragma once
// Acts as the user on GTK windows that a test's code shows modally: a list of steps runs from a
// GLib timeout, so it keeps running inside every nested modal loop. Each step waits until it
// can act (its window is shown, say) and then acts; a driver whose steps have not all run
// within its time limit fails the test and destroys the windows left open, so a test never
// hangs. Keys are GDK events given to GTK as the X server would deliver them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/GtkMainLoop.h"
#include "common/WaitUntil.h"

class GtkDialogDriver {
public:
    // A step acts once ready answers true; it may show windows of its own and wait for them,
    // the later steps running meanwhile.
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };

    explicit GtkDialogDriver(int seconds = 20)
        : m_deadline(g_get_monotonic_time() + gint64{seconds} * G_USEC_PER_SEC) {
        // Recursive: a step that waits in a modal loop of its own lets the next steps run.
        GSource* source = g_timeout_source_new(10);
        g_source_set_can_recurse(source, TRUE);
        g_source_set_callback(source, &Tick, this, nullptr);
        m_source = g_source_attach(source, nullptr);
        g_source_unref(source);
    }
    ~GtkDialogDriver() {
        if (m_source != 0)
            g_source_remove(m_source);
    }
    GtkDialogDriver(const GtkDialogDriver&) = delete;
    GtkDialogDriver& operator=(const GtkDialogDriver&) = delete;

    void Then(std::function<bool()> ready, std::function<void()> act) {
        m_steps.push_back({std::move(ready), std::move(act)});
    }
    // Waits for a shown window with this title, then acts on it.
    void OnWindow(const std::string& title, std::function<void(GtkWindow*)> act) {
        Then([title] { return FindShown(title) != nullptr; },
             [title, act] { act(FindShown(title)); });
    }
    // The same once the window stays where it is on the screen (ten ticks): a window manager
    // frames a window as it maps it, and the dialog layer may centre it again then.
    void OnSettledWindow(const std::string& title, std::function<void(GtkWindow*)> act) {
        auto seen = std::make_shared<std::pair<GdkRectangle, int>>();
        Then(
            [title, seen] {
                GtkWindow* window = FindShown(title);
                if (window == nullptr)
                    return false;
                GdkRectangle now{};
                gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &now);
                seen->second = gdk_rectangle_equal(&now, &seen->first) ? seen->second + 1 : 0;
                seen->first = now;
                return seen->second >= 10;
            },
            [title, act] { act(FindShown(title)); });
    }
    bool Finished() const { return m_next == m_steps.size(); }

    // The mapped toplevel with this title (the last one shown), or null.
    static GtkWindow* FindShown(const std::string& title) {
        GList* toplevels = gtk_window_list_toplevels();
        GtkWindow* found = nullptr;
        for (GList* item = toplevels; item != nullptr; item = item->next) {
            GtkWindow* window = GTK_WINDOW(item->data);
            const char* t = gtk_window_get_title(window);
            if (gtk_widget_get_mapped(GTK_WIDGET(window)) && t != nullptr && title == t)
                found = window;
        }
        g_list_free(toplevels);
        return found;
    }

    // The mapped toplevel of this type (the last one shown), or null.
    static GtkWindow* FindShownOfType(GType type) {
        GList* toplevels = gtk_window_list_toplevels();
        GtkWindow* found = nullptr;
        for (GList* item = toplevels; item != nullptr; item = item->next) {
            if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) &&
                gtk_widget_get_mapped(GTK_WIDGET(item->data)))
                found = GTK_WINDOW(item->data);
        }
        g_list_free(toplevels);
        return found;
    }

    // A key press and release on window's focus, with modifiers.
    static void Key(GtkWindow* window, guint keyval, guint state = 0) {
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
        GdkDisplay* display = gdk_window_get_display(native);
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(native));
            event->key.time = GDK_CURRENT_TIME;
            event->key.keyval = keyval;
            event->key.state = state;
            GdkKeymapKey* keys = nullptr;
            gint count = 0;
            if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval,
                                                  &keys, &count) &&
                count > 0)
                event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            g_free(keys);
            gdk_event_set_device(event,
                                 gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
    }

    // Runs the main loop until condition holds or the time is up; false when it is up.
    static bool SpinUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = kTestPatience) {
        return RunGtkUntil(condition, timeout);
    }

private:
    static gboolean Tick(gpointer self) {
        auto* driver = static_cast<GtkDialogDriver*>(self);
        if (driver->Finished()) {
            driver->m_source = 0;
            return G_SOURCE_REMOVE;
        }
        if (g_get_monotonic_time() > driver->m_deadline) {
            ADD_FAILURE() << "step " << driver->m_next << " of " << driver->m_steps.size()
                          << " never ran";
            driver->m_next = driver->m_steps.size();
            DestroyShownDialogs();
            driver->m_source = 0;
            return G_SOURCE_REMOVE;
        }
        const Step& step = driver->m_steps[driver->m_next];
        if (step.ready()) {
            ++driver->m_next;
            step.act();
        }
        return G_SOURCE_CONTINUE;
    }

    static void DestroyShownDialogs() {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item != nullptr; item = item->next) {
            if (GTK_IS_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
                gtk_widget_destroy(GTK_WIDGET(item->data));
        }
        g_list_free(toplevels);
    }

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    gint64 m_deadline;
    guint m_source = 0;
};

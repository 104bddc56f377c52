// SPDX-License-Identifier: Apache-2.0
// The plugin's exception boundary. Include it after the element's
// GST_CAT_DEFAULT, so that the error's debug line goes to that category.
#ifndef VELA_GST_GUARD_H
#define VELA_GST_GUARD_H

#include <gst/gst.h>

#include <exception>

namespace vela_gst {
// Each element's file has a copy of its own, bound to its debug category.
namespace {

// Exceptions (an allocation that fails) must not cross into GLib: each
// callback of an element runs its body through Guarded, which reports an
// element error and returns `failure` instead.
template <typename F>
auto Guarded(GstElement* element, F body, decltype(body()) failure) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& e) {
        GST_ELEMENT_ERROR(element, LIBRARY, FAILED, (nullptr), ("%s", e.what()));
    } catch (...) {
        GST_ELEMENT_ERROR(element, LIBRARY, FAILED, (nullptr), ("unexpected failure"));
    }
    return failure;
}

}  // namespace
}  // namespace vela_gst

#endif  // VELA_GST_GUARD_H

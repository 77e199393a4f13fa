#pragma once

// GStreamer's leaks tracer, which counts every object made and destroyed; it is
// on only when GST_TRACERS=leaks was set before GStreamer started.
#include <gst/gst.h>

#include <map>
#include <string>

// The active leaks tracer (a reference the caller drops), or none.
inline GstTracer* leaksTracer()
{
    GstTracer* found = nullptr;
    GList* tracers = gst_tracing_get_active_tracers();
    for (GList* t = tracers; t && !found; t = t->next)
        if (g_str_equal(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer"))
            found = GST_TRACER(gst_object_ref(t->data));
    g_list_free_full(tracers, gst_object_unref);
    return found;
}

// How many more objects of each type live than at the previous checkpoint
// (made since, less destroyed since); types that did not change are left out.
inline std::map<std::string, int> growthSinceCheckpoint(GstTracer* tracer)
{
    std::map<std::string, int> growth;
    GstStructure* activity = nullptr;
    g_signal_emit_by_name(tracer, "activity-get-checkpoint", &activity);
    if (!activity)
        return growth;
    for (const auto& [field, sign] : {std::pair{"objects-created-list", 1}, std::pair{"objects-removed-list", -1}}) {
        const GValue* list = gst_structure_get_value(activity, field);
        for (guint i = 0; list && i < gst_value_list_get_size(list); ++i) {
            const GstStructure* entry = gst_value_get_structure(gst_value_list_get_value(list, i));
            growth[gst_structure_get_string(entry, "type-name")] += sign;
        }
    }
    gst_structure_free(activity);
    std::erase_if(growth, [](const auto& entry) { return entry.second == 0; });
    return growth;
}

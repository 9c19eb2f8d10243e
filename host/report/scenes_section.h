// The scenes: a table sortable by error with a thumbnail of each scene's blocks, and the
// histogram and cumulative curve of the error over all labelled lines.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "html_page.h"
#include "run_figures.h"
#include "score/run_score.h"

namespace host::report {

// One scene: the lines whose scene key has `name`, scored as score scores a group.
struct SceneRow {
    std::string name;
    std::string group;  // meta "group" of its first line, "" when none
    MeasureSummaries summaries;
    std::uint64_t worst_cycle = 0;  // the cycle of its largest error
};

// Most blocks drawn in one thumbnail; more are thinned evenly.
constexpr std::size_t max_thumbnail_blocks = 64;

// The scenes of `lines` (grouped by key number `key_index`), worst median first.
std::vector<SceneRow> scene_rows(const std::vector<ScoredLine>& lines, const std::vector<CycleRecord>& cycles,
                                 std::size_t key_index);

// The section; `thumbnails` holds the frame drawn for a scene, by scene name, and `images` the
// address of a picture of its image (a column of its own when any scene has one).
PageSection scenes_section(const std::vector<SceneRow>& rows, const std::map<std::string, FrameView>& thumbnails,
                           const std::map<std::string, std::string>& images, const std::vector<ScoredLine>& lines,
                           const std::string& key);

}  // namespace host::report

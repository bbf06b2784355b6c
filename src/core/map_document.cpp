// The document of the edit model: its text and level, committing an edit's plan,
// the undo and redo history, opening and saving. The edits are in map_edits.cpp,
// the text's writer in map_text.cpp.
#include "core/map_document.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/file_write.h"
#include "core/map_text.h"

// The line starts are scanned out of the text only when the kept ones are not known to fit it,
// then kept for the next call, so a run of plans on one text scans it once. load_text forgets
// them, and adopt carries them over an edit where it can.
map_text::Plan MapDocument::plan() const
{
    if (!line_starts_known_) {
        line_starts_ = map_text::line_starts(text_);
        line_starts_known_ = true;
    }
    return map_text::plan_of(text_, line_starts_, level_);
}

// Has to follow each replacement of text_, as the callers here do, since a revision stands for one
// text of one document.
void MapDocument::text_changed()
{
    // Counted across documents, so that a document opened in the place of another
    // never has a revision the other had.
    static std::atomic<std::uint64_t> last{0};
    // The increment and the read are one atomic step, so two documents changing at the same moment
    // still get different numbers.
    revision_ = ++last;
}

EditResult MapDocument::refuse(std::string reason) const
{
    EditResult result;
    result.reason = std::move(reason);
    return result;
}

std::string MapDocument::unloaded_reason() const
{
    return "the map does not load: fix its errors first";
}

//
// load_text
// The level of text_, its checks and surfaces with it.
//
void MapDocument::load_text()
{
    // The kept line starts belong to the text that was there before.
    line_starts_known_ = false;
    // The name is read from the level about to be replaced, so whoever opens a file under a new
    // name sets level_.name before coming here.
    level_ = make_level(text_, level_.name);
    last_change_ = LevelChange{};
}

//
// commit
// Make the edit the plan holds, if its text loads back as the plan's map.
//
EditResult MapDocument::commit(map_text::Plan& p)
{
    // Up to the return through adopt, text_ stays the old text, which is what lets a refusal put
    // everything back.
    p.sync();
    // The lines from the first that changed to the last, into a copy of the text.
    const map_text::Splice splice = p.lines.splice();
    // Comparing only the spliced stretch finds an edit without effect before the whole text is
    // copied or the level touched.
    if (std::string_view(text_).substr(splice.at, splice.length) == splice.text)
        return refuse("the edit changes nothing");
    std::string text = map_text::spliced(text_, splice);

    // Most edits change a few numbers of a few lines: the level is then brought up
    // to date in place, as making it again would give it.
    LevelChange change;
    // When this returns true, level_ already describes the new text while text_ is still the old
    // one; each way out below has to bring the two together again.
    const bool in_place = update_level(level_, text_, text, change);
    Level level = in_place ? Level{} : make_level(text, level_.name);
    const Level& next = in_place ? level_ : level;
    if (!next.loaded() || !p.matches(next)) {
        std::string reason = "the edit would not read back as made";
        if (!next.loaded()) {
            const std::vector<MapDiagnostic>& errors = next.checks;
            reason = "the map would not load: " + (errors.empty() ? std::string("error ") + std::to_string(next.result)
                                                                  : errors.front().text);
        }
        // Takes an update in place back by running it the other way, from the new text to the old.
        // If that cannot be done, the level is made again from text_, which has not changed yet. A
        // level made apart is simply dropped.
        if (in_place && !update_level(level_, text, text_, change))
            load_text();
        return refuse(reason);
    }
    return adopt(std::move(text), std::move(level), std::move(change), in_place, &splice);
}

EditResult MapDocument::apply_text(std::string text)
{
    // The new level is made beside the current one, so a text that does not load is refused with
    // the document untouched.
    if (!loaded())
        return refuse(unloaded_reason());
    if (text == text_)
        return refuse("the edit changes nothing");
    Level level = make_level(text, level_.name);
    if (!level.loaded()) {
        const std::vector<MapDiagnostic>& errors = level.checks;
        return refuse("the map would not load: " + (errors.empty() ? std::string("error ") + std::to_string(level.result)
                                                                   : errors.front().text));
    }
    return adopt(std::move(text), std::move(level));
}

// Makes text the document's text and the old one the newest undo step. With in_place, level_ is
// already up to date and the level passed is an empty one to ignore. The splice, if given, is what
// turned the old text into the new.
EditResult MapDocument::adopt(std::string text, Level level, LevelChange change, bool in_place,
                              const map_text::Splice* splice)
{
    // The line starts survive only if they were known and the splice could be applied to them;
    // otherwise the next plan scans the text again.
    line_starts_known_ = line_starts_known_ && splice && map_text::splice_line_starts(line_starts_, *splice);
    // history_bytes_ counts the texts in both stacks but not text_ itself. The size is taken
    // before the move below empties text_. With an old text of 100 bytes and one redo step of 40,
    // the count ends 60 higher.
    history_bytes_ += text_.size();
    undo_.push_back(std::move(text_));
    // Each stack of labels keeps the length of its stack of texts; label_last_step can fill this
    // one in afterwards.
    undo_labels_.emplace_back();
    // The redo steps led on from the text just replaced, so they do not follow from the new one.
    for (const std::string& undone : redo_)
        history_bytes_ -= undone.size();
    redo_.clear();
    redo_labels_.clear();
    text_ = std::move(text);
    text_changed();
    if (!in_place)
        level_ = std::move(level);
    last_change_ = std::move(change);
    EditResult made;
    made.made = true;
    made.report = level_.checks;
    made.note = keep_history_within_limit();
    return made;
}

// The text is kept even when it does not load, and it counts as saved, with no history behind it.
int MapDocument::open_text(std::string text)
{
    text_ = std::move(text);
    text_changed();
    saved_text_ = text_;
    saved_unknown_ = false;
    open_failed_ = false;
    clear_history();
    load_text();
    return level_.result;
}

int MapDocument::open_file(const std::string& path)
{
    std::string bytes;
    const int result = read_map_file(path.c_str(), bytes);
    // Set before open_text, which makes the level under the name it finds here.
    level_.name = path;
    if (result != MAP_LOADED) {
        // Opening the empty text may change errno, which should still tell the caller why the read
        // failed.
        const int saved_errno = errno;
        open_text("");
        // open_text has just filled in the outcome of loading an empty text; the failed read's
        // result replaces it, and its diagnostics go.
        level_.result = result;
        level_.checks.clear();
        level_.diagnostics.clear();
        // Comes after open_text, which clears the flag. While it is set, save refuses, so the
        // empty text cannot overwrite the file.
        open_failed_ = true;
        errno = saved_errno;
        return result;
    }
    return open_text(std::move(bytes));
}

EditResult MapDocument::undo()
{
    if (undo_.empty())
        return refuse("nothing to undo");
    // The current text enters the history and the restored one leaves it: going from 100 bytes
    // back to 80 adds 20. An undo can therefore push the history over its limit, which is why the
    // limit is applied below.
    history_bytes_ += text_.size();
    history_bytes_ -= undo_.back().size();
    redo_.push_back(std::move(text_));
    text_ = std::move(undo_.back());
    undo_.pop_back();
    text_changed();
    // The label travels with its step, so the same edit has the same name whether it is to be
    // undone or redone.
    redo_labels_.push_back(std::move(undo_labels_.back()));
    undo_labels_.pop_back();
    load_text();
    EditResult made;
    made.made = true;
    made.report = level_.checks;
    made.note = keep_history_within_limit();
    return made;
}

// The mirror of undo, with the stacks exchanged; the level is again made whole from the restored
// text.
EditResult MapDocument::redo()
{
    if (redo_.empty())
        return refuse("nothing to redo");
    history_bytes_ += text_.size();
    history_bytes_ -= redo_.back().size();
    undo_.push_back(std::move(text_));
    text_ = std::move(redo_.back());
    redo_.pop_back();
    text_changed();
    undo_labels_.push_back(std::move(redo_labels_.back()));
    redo_labels_.pop_back();
    load_text();
    EditResult made;
    made.made = true;
    made.report = level_.checks;
    made.note = keep_history_within_limit();
    return made;
}

void MapDocument::clear_history()
{
    undo_.clear();
    redo_.clear();
    undo_labels_.clear();
    redo_labels_.clear();
    history_bytes_ = 0;
}

// Copies both stacks from front to back, so the last entry of each is the next step to take.
// restore pushes them in the same order.
MapHistory MapDocument::history() const
{
    return MapHistory{saved_text_,
                      std::vector<std::string>(undo_.begin(), undo_.end()),
                      std::vector<std::string>(redo_.begin(), redo_.end()),
                      std::vector<std::string>(undo_labels_.begin(), undo_labels_.end()),
                      std::vector<std::string>(redo_labels_.begin(), redo_labels_.end())};
}

const std::string& MapDocument::undo_label() const
{
    // Gives the returned reference something lasting to refer to when there is no step. A
    // reference to a real label holds only while that step stays on the stack.
    static const std::string none;
    return undo_labels_.empty() ? none : undo_labels_.back();
}

const std::string& MapDocument::redo_label() const
{
    static const std::string none;
    return redo_labels_.empty() ? none : redo_labels_.back();
}

// Meant to follow an edit that was made: after a refused one, the newest step is an earlier edit,
// and its label would be overwritten.
void MapDocument::label_last_step(std::string label)
{
    if (!undo_labels_.empty())
        undo_labels_.back() = std::move(label);
}

int MapDocument::restore(std::string text, MapHistory history)
{
    // Goes first, because it empties the history and marks the text as saved; the saved text and
    // steps of the history given are then put in place.
    open_text(std::move(text));
    saved_text_ = std::move(history.saved);
    for (std::size_t i = 0; i < history.undo.size(); ++i) {
        history_bytes_ += history.undo[i].size();
        undo_.push_back(std::move(history.undo[i]));
        // A history with fewer labels than steps gets empty ones for the rest, keeping the two
        // stacks equally long.
        undo_labels_.push_back(i < history.undo_labels.size() ? std::move(history.undo_labels[i]) : std::string());
    }
    for (std::size_t i = 0; i < history.redo.size(); ++i) {
        history_bytes_ += history.redo[i].size();
        redo_.push_back(std::move(history.redo[i]));
        redo_labels_.push_back(i < history.redo_labels.size() ? std::move(history.redo_labels[i]) : std::string());
    }
    keep_history_within_limit();
    return level_.result;
}

namespace {

// A count of bytes as the history's notes give it: "256 MiB", "4 KiB", "1000 bytes".
std::string bytes_text(std::size_t bytes)
{
    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kMiB = kKiB * 1024;
    // A larger unit is used only when it divides the count exactly, so nothing is rounded: 1049600
    // gives "1025 KiB" and 1536 stays "1536 bytes".
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0)
        return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// "the oldest 3 steps of undo were dropped", "the oldest step of undo was dropped".
std::string steps_dropped(const char* which, std::size_t count, const char* of)
{
    return std::string("the ") + which + (count == 1 ? " step of " : " " + std::to_string(count) + " steps of ") +
           of + (count == 1 ? " was dropped" : " were dropped");
}

}  // namespace

//
// keep_history_within_limit
// The oldest undo steps go first; the redo steps farthest ahead only once undo
// holds none, so every step kept still leads back to the text.
//
std::string MapDocument::keep_history_within_limit()
{
    std::size_t undo_dropped = 0;
    // With a limit of 100 and steps of 40, 50 and 30 bytes, dropping the 40 leaves 80 and the loop
    // stops. A lone step larger than the limit is dropped too.
    while (history_bytes_ > history_limit_ && !undo_.empty()) {
        history_bytes_ -= undo_.front().size();
        undo_.pop_front();
        undo_labels_.pop_front();
        ++undo_dropped;
    }
    std::size_t redo_dropped = 0;
    // Still over the limit here means undo is empty. The front of redo_ is the step undone first,
    // hence the last that redo would reach.
    while (history_bytes_ > history_limit_ && !redo_.empty()) {
        history_bytes_ -= redo_.front().size();
        redo_.pop_front();
        redo_labels_.pop_front();
        ++redo_dropped;
    }
    if (undo_dropped == 0 && redo_dropped == 0)
        return {};
    std::string note;
    if (undo_dropped)
        note = steps_dropped("oldest", undo_dropped, "undo");
    if (redo_dropped)
        note += (note.empty() ? "" : " and ") + steps_dropped("farthest", redo_dropped, "redo");
    return note + " to keep the history within " + bytes_text(history_limit_);
}

LineItem MapDocument::item_at_line(std::size_t line) const
{
    LineItem item;
    if (!loaded() || line == 0)
        return item;
    // Sectors count from slot 1 and walls from 0.
    for (std::size_t i = 1; i < level_.num_sectors(); ++i)
        if (level_.lines.sector_line[i] == line)
            return LineItem{LineItem::sector, i};
    for (std::size_t k = 0; k < level_.num_walls(); ++k)
        if (level_.lines.wall_line[k] == line)
            return LineItem{LineItem::wall, k};
    if (level_.lines.start_line == line)
        item.kind = LineItem::start;
    return item;
}

SaveResult MapDocument::save(const std::string& path)
{
    SaveResult result;
    if (open_failed_) {
        result.reason = never_read_reason(path);
        return result;
    }
    FileLeft left;
    // A failed write may still have changed the file. If it was left as it was, the saved mark
    // stays. If it holds known bytes other than the text, those become the saved text. In the
    // remaining cases, even when it holds the whole text, what is saved counts as unknown until a
    // later save succeeds.
    if (const int error = write_file(path, text_, &left)) {
        result.reason = "cannot write " + path + ": " + std::strerror(error) + describe_left(path, left, text_);
        // The mark follows the file: its bytes when they are known and are not the
        // text (which a failed save may not call saved), else never clear.
        if (left.state == FileLeft::holds && left.bytes != text_)
            saved_text_ = std::move(left.bytes);
        else if (left.state != FileLeft::as_it_was)
            saved_unknown_ = true;
        return result;
    }
    saved_text_ = text_;
    saved_unknown_ = false;
    result.saved = true;
    return result;
}

std::string MapDocument::never_read_reason(const std::string& path) const
{
    // Relies on open_file having put the read's own result into level_.result.
    return "cannot write " + path + ": the map was never read (" +
           (level_.result == MAP_TOO_LARGE
                ? "it is larger than " + std::to_string(MAX_MAP_FILE_BYTES / (1024 * 1024)) + " MiB"
                : "it could not be read") +
           "), so there is no text to save";
}

// Writes nothing itself: it moves the saved mark to the current text for a caller that has stored
// it, and refuses as save does when the map was never read.
SaveResult MapDocument::saved_elsewhere()
{
    SaveResult result;
    if (open_failed_) {
        result.reason = never_read_reason(level_.name);
        return result;
    }
    saved_text_ = text_;
    saved_unknown_ = false;
    result.saved = true;
    return result;
}

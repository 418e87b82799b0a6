#include "trace/line_trace.h"

#include <cinttypes>


namespace vx::platform {

std::unique_ptr<LineTrace> LineTrace::open(const std::string& path, std::string& error, TraceTarget::UtcNow now) {
    std::unique_ptr<TraceTarget> target = TraceTarget::open(path, error, std::move(now));
    if (!target) return nullptr;
    return std::unique_ptr<LineTrace>(new LineTrace(std::move(target)));
}

bool LineTrace::begin(std::string& error) {
    if (file_ || !files_.empty()) return true;
    std::FILE* f = target_->next(error);
    if (!f) return false;
    auto file = std::make_unique<VcdFile>(f, target_->current());
    // The first full disk shows at start, not at the end of the run.
    if (const int e = file->declare(target_->started(), label_.version)) {
        error = cannot_create_trace(target_->current(), e);
        return false;
    }
    file_ = std::move(file);
    files_.push_back(target_->current());
    return true;
}

LineTrace::~LineTrace() { close(); }

std::vector<std::string> LineTrace::diagnostics() const {
    std::vector<std::string> lines = diagnostics_;
    if (file_)
        for (const std::string& l : file_->diagnostics()) lines.push_back(l);
    return lines;
}

std::string LineTrace::comment() const {
    std::string text = label_.adapter.empty() ? "" : "adapter " + label_.adapter + ", ";
    if (label_.clip) text += "a clip on the chip, ";
    if (!following()) return text + (label_.clip ? "the programmer not found" : "no ID writer found");
    if (!device_.empty()) text += "device " + device_ + ", ";
    char base[16];
    std::snprintf(base, sizeof base, "base 0x%X", follower_.base());
    text += base;
    if (target_->directory()) {
        char part[96];
        std::snprintf(part, sizeof part, "; file %zu of the run, #0 at %" PRIu64 " us on its clock", files_.size(),
                      origin_us_);
        text += part;
    }
    return text;
}

void LineTrace::followed(std::uint16_t base, const LineLevels& lines, std::uint64_t t_us) {
    if (label_.device) device_ = label_.device(base);
    lines_ = lines;
    watch_.reset(t_us);
    file_->start(comment(), lines_);
}

void LineTrace::on_out(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) {
    if (file_) follower_.out(port, value, t_us);
}

void LineTrace::on_in(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) {
    if (file_) follower_.in(port, value, t_us);
}

void LineTrace::changed(char id, bool level, const LineLevels& before, const LineLevels& lines, std::uint64_t t_us) {
    lines_ = lines;
    line(id, level, before, t_us);
}

void LineTrace::line(char id, bool level, const LineLevels& before, std::uint64_t t_us) {
    if (!target_->directory()) {
        file_->change(id, level, t_us);
        return;
    }
    // A frame that may open a transaction is held back until its ninth bit
    // tells, so that it lands whole in the file it belongs to.
    const TransactionWatch::Verdict verdict = watch_.see(id, lines_, t_us);
    if (verdict == TransactionWatch::Verdict::candidate) before_frame_ = before;
    if (verdict == TransactionWatch::Verdict::candidate || !frame_.empty())
        frame_.push_back({id, level, t_us});
    else
        write({id, level, t_us});
    if (verdict == TransactionWatch::Verdict::lock_check) {
        if (file_has_transaction_) next_file();
        file_has_transaction_ = true;
    }
    if (verdict == TransactionWatch::Verdict::lock_check || verdict == TransactionWatch::Verdict::other)
        flush_frame();
}

void LineTrace::write(const Change& c) { file_->change(c.id, c.level, c.t_us - origin_us_); }

void LineTrace::flush_frame() {
    for (const Change& c : frame_) write(c);
    frame_.clear();
}

void LineTrace::next_file() {
    std::string error;
    std::FILE* f = target_->next(error);
    if (!f) {
        // The transaction goes on in the file at hand rather than nowhere.
        if (!next_failed_) diagnostics_.push_back(error + "; the trace went on in '" + file_->path() + "'");
        next_failed_ = true;
        return;
    }
    end_file();
    file_ = std::make_unique<VcdFile>(f, target_->current());
    files_.push_back(target_->current());
    origin_us_ = frame_.front().t_us;
    if (const int e = file_->declare(target_->started(), label_.version))
        diagnostics_.push_back(cannot_create_trace(target_->current(), e));
    file_->start(comment(), before_frame_);
}

void LineTrace::end_file() {
    file_->close();
    for (const std::string& l : file_->diagnostics()) diagnostics_.push_back(l);
    file_.reset();
}

void LineTrace::close() {
    if (!file_) return;
    flush_frame();
    // An adapter never found still leaves a file that opens: all lines low, DO high.
    if (!file_->started()) file_->start(comment(), LineLevels{});
    end_file();
}

}  // namespace vx::platform

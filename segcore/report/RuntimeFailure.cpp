#include "segcore/report/RuntimeFailure.h"

namespace segcore {
namespace {

std::string Quoted(const std::string& file) {
    return "'" + file + "'";
}

std::string RunsMetText(RunsMet::Side side, const std::string& file) {
    return side == RunsMet::Side::Second
               ? "cannot start a run on " + Quoted(file) + " while another is under way"
               : "the run was interrupted by another run on " + Quoted(file);
}

} // namespace

RunsMet::RunsMet(Side side, const std::string& file)
    : RuntimeFailure(RunsMetText(side, file)), side(side), file(file) {}

} // namespace segcore

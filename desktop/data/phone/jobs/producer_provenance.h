// The provenance a desktop-made bundle or result says its transcripts have.
#pragma once

#include "shared/core/sync/transcript_provenance.h"

#include <QString>

#include <optional>
#include <vector>

namespace vn::phoneengine {

// Every chapter's provenance present: their merge without ranges, completed
// with the defaults. Otherwise the provenance of a desktop run of `model`
// in `language` ("auto" mode for "auto", else "fixed").
sync::TranscriptProvenance desktopProducerProvenance(const std::vector<std::optional<sync::TranscriptProvenance>>& provenances,
                                                     const QString& language, const QString& model);

}  // namespace vn::phoneengine

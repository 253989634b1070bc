// Runs every test of a binary with the PNG decoder's second thread taken for
// every picture, however small and on any processor count, so that the road
// large pictures take on a machine with more than one processor is tested on
// every file.
#include "imaging/png_decoder.h"

#include <gtest/gtest.h>

namespace {

class WorkerAlways : public ::testing::Environment {
public:
    void SetUp() override {
        pdl::imaging::png::SetWorkerMode(pdl::imaging::png::WorkerMode::kAlways);
    }
};

const auto* const kWorker = ::testing::AddGlobalTestEnvironment(new WorkerAlways);

} // namespace

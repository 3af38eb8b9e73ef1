// The chart library's option values that every chart of the run starts
// from.  The error-history chart changes a few options before it draws;
// set_gdc_defaults puts every option back first, so a second chart in the
// same run starts from the same values as the first.
#pragma once

namespace st::gdc_defaults {

// Assigns every option variable of the chart library its starting value.
void set_gdc_defaults();

}  // namespace st::gdc_defaults

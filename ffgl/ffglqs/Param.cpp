#include "ffgl/ffglqs/Param.h"

#include <algorithm>

namespace ffglqs {

std::shared_ptr<Param> Param::Create(std::string name, FFUInt32 type, float value) {
    return std::shared_ptr<Param>(new Param(std::move(name), type, value));
}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, float value, Range range) {
    return std::shared_ptr<ParamRange>(new ParamRange(std::move(name), value, range));
}

ParamOption::ParamOption(std::string name, std::vector<Option> options)
    : Param(std::move(name), FF_TYPE_OPTION, 0.0f), options_(std::move(options)) {}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, const std::vector<std::string>& labels,
                                                 size_t defaultIndex) {
    std::vector<Option> options;
    options.reserve(labels.size());
    for (const std::string& label : labels) options.push_back({label, 0.0f});
    auto param = std::shared_ptr<ParamOption>(new ParamOption(std::move(name), std::move(options)));
    param->SetValue(float(defaultIndex));
    return param;
}

void ParamOption::SetValue(float value) {
    // Every reader rounds the value to the nearest option, so a valid value is one that rounds
    // into the list; anything else falls back to the first option. Compared as floats before
    // converting: NaN, negatives and huge values must never reach the integer conversion.
    const bool valid = value >= 0.0f && value < float(options_.size()) - 0.5f;
    const size_t index = valid ? std::min(size_t(value + 0.5f), options_.size() - 1) : 0;
    value_ = valid ? value : 0.0f;
    selected_ = index;
    if (index < options_.size()) {
        currentLabel_ = options_[index].name;
        currentElementValue_ = options_[index].value;
    } else {
        currentLabel_.clear();
        currentElementValue_ = 0.0f;
    }
}

}  // namespace ffglqs

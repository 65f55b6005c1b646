// Parameters: a name (also the GLSL uniform name), an FFGL type and a float value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLAbi.h"

namespace ffglqs {

class Param {
public:
    static std::shared_ptr<Param> Create(std::string name, FFUInt32 type, float value);
    virtual ~Param() = default;

    const std::string& GetName() const { return name_; }
    FFUInt32 GetType() const { return type_; }
    virtual void SetValue(float value) { value_ = value; }
    virtual float GetValue() const { return value_; }

protected:
    Param(std::string name, FFUInt32 type, float value) : value_(value), name_(std::move(name)), type_(type) {}
    float value_;

private:
    std::string name_;
    FFUInt32 type_;
};

// Type 10: the value lives in the parameter's own range and is never rescaled or clamped.
class ParamRange : public Param {
public:
    struct Range {
        float min = 0.0f;
        float max = 1.0f;
    };
    static std::shared_ptr<ParamRange> Create(std::string name, float value, Range range);
    const Range& GetRange() const { return range_; }

private:
    ParamRange(std::string name, float value, Range range)
        : Param(std::move(name), FF_TYPE_STANDARD, value), range_(range) {}
    Range range_;
};

// Type 11: the value is the index of the selected option, as a float.
class ParamOption : public Param {
public:
    struct Option {
        std::string name;
        float value = 0.0f;
    };
    // An index past the list selects the first option with value 0.
    static std::shared_ptr<ParamOption> Create(std::string name, const std::vector<std::string>& labels,
                                               size_t defaultIndex = 0);

    // A value that rounds to a valid index selects that option and is stored as sent;
    // anything else (negative, NaN, rounding past the list) selects the first option and
    // stores 0.
    void SetValue(float value) override;

    const std::vector<Option>& GetOptions() const { return options_; }
    size_t GetSelectedIndex() const { return selected_; }
    const std::string& GetCurrentLabel() const { return currentLabel_; }
    float GetCurrentElementValue() const { return currentElementValue_; }

private:
    ParamOption(std::string name, std::vector<Option> options);
    std::vector<Option> options_;
    size_t selected_ = 0;
    std::string currentLabel_;
    float currentElementValue_ = 0.0f;
};

}  // namespace ffglqs

#pragma once
// A component class's readable state by the game's own field names, as `Operations` is for
// its public operations. The automation `object` answer reports it under "fields", so tests
// read `Revs` or `PlayerHealth` instead of poking at internals.
//
//   const Fields* CarController_Unet::fields() const {
//       static const Fields f = Fields::of<CarController_Unet>()
//           .field("Revs", &CarController_Unet::Revs)
//           .computed("CurrentSpeed", [](const CarController_Unet& c) { return c.CurrentSpeed(); });
//       return &f;
//   }

#include "platform/core/Component.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ic {

class Fields {
public:
    using Reader = std::function<nlohmann::json(const Component&)>;

    template <class T> class Builder;
    template <class T> static Builder<T> of();

    // Every field's current value, by name.
    nlohmann::json read(const Component& c) const {
        nlohmann::json out = nlohmann::json::object();
        for (auto& [name, reader] : entries_) out[name] = reader(c);
        return out;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : entries_) out.push_back(e.first);
        return out;
    }

private:
    std::vector<std::pair<std::string, Reader>> entries_;
};

template <class T> class Fields::Builder {
public:
    // A data member, read as it stands (enums as their underlying number).
    template <class M> Builder&& field(std::string_view name, M T::*member) && {
        fields_.entries_.emplace_back(std::string(name), [member](const Component& c) -> nlohmann::json {
            const M& v = static_cast<const T&>(c).*member;
            if constexpr (std::is_enum_v<M>)
                return static_cast<std::underlying_type_t<M>>(v);
            else
                return v;
        });
        return std::move(*this);
    }
    // A value worked out from the component (a property, a count, a name).
    template <class F> Builder&& computed(std::string_view name, F fn) && {
        fields_.entries_.emplace_back(std::string(name), [fn](const Component& c) -> nlohmann::json {
            return fn(static_cast<const T&>(c));
        });
        return std::move(*this);
    }
    operator Fields() && { return std::move(fields_); }

private:
    Fields fields_;
};

template <class T> Fields::Builder<T> Fields::of() { return {}; }

}  // namespace ic

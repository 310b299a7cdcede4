// SPDX-License-Identifier: Apache-2.0
// Template bodies of JsonAttributes.h; included by it, not on its own.

namespace qvl::render {

template <typename Read>
ElementsRead readElements(JsonValue& array, const char* noun, Read read) {
  ElementsRead outcome;
  for (auto element : array.get_array()) {
    JsonValue value = element.value();
    const std::size_t i = outcome.count++;
    if (outcome.error) {
      skipValue(value);
      continue;
    }
    try {
      read(value, i);
    } catch (const AttributeError& e) {
      outcome.error = noun ? std::string(noun) + " " + std::to_string(i) + ": " + e.what()
                           : std::string(e.what());
    }
  }
  return outcome;
}

template <typename Attributes, std::size_t N>
template <typename Read>
void AttributeMembers<Attributes, N>::readAt(std::size_t k, JsonValue& value, Read read) {
  std::erase_if(errors, [k](const auto& error) { return error.first == k; });
  try {
    read(value);
  } catch (const AttributeError& e) {
    errors.emplace_back(k, "\"" + std::string(table[k].name) + "\": " + e.what());
  }
}

template <typename Attributes, std::size_t N>
bool AttributeMembers<Attributes, N>::read(std::string_view name, JsonValue& value,
                                           Attributes& attributes) {
  for (std::size_t k = 0; k < N; ++k) {
    if (table[k].name != name)
      continue;
    readAt(k, value, [&](JsonValue& v) { table[k].read(v, attributes); });
    return true;
  }
  return false;
}

template <typename Attributes, std::size_t N>
template <typename Read>
void AttributeMembers<Attributes, N>::readWith(std::string_view name, JsonValue& value, Read read) {
  for (std::size_t k = 0; k < N; ++k)
    if (table[k].name == name)
      return readAt(k, value, read);
  assert(false && "readWith reads only an attribute of the table");
}

template <typename Attributes, std::size_t N>
std::optional<std::string> AttributeMembers<Attributes, N>::fault() const {
  const auto first = std::min_element(
      errors.begin(), errors.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (first == errors.end())
    return std::nullopt;
  return first->second;
}

template <typename Attributes, std::size_t N>
std::optional<ScalarText> readMember(std::string_view name, JsonValue& value,
                                     AttributeMembers<Attributes, N>& members,
                                     Attributes& attributes, bool wantText) {
  if (!wantText) {
    if (!members.read(name, value, attributes))
      skipValue(value);
    return std::nullopt;
  }
  const char* const start = value.raw_json_token().data();
  if (!members.read(name, value, attributes))
    return readScalar(value);
  // Read twice: once as the attribute, once from its text.
  const char* const end = value.current_location().value();
  return readScalarText(std::string_view(start, static_cast<std::size_t>(end - start)));
}

} // namespace qvl::render

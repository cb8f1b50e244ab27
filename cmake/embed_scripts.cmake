# Writes every page script into one C++ file as a raw string constant, looked
# up by file name (e.g. "bridge/core.js") through nuvrel::page_script().
set(content "#include <string_view>\n#include <utility>\nnamespace nuvrel {\nnamespace {\nconstexpr std::pair<std::string_view, std::string_view> kScripts[] = {\n")
foreach(path IN LISTS INPUTS)
  file(READ ${path} text)
  get_filename_component(name ${path} NAME)
  get_filename_component(dir ${path} DIRECTORY)
  get_filename_component(dir ${dir} NAME)
  string(APPEND content "  {\"${dir}/${name}\", R\"NUVREL_JS(${text})NUVREL_JS\"},\n")
endforeach()
string(APPEND content "  {\"\", \"\"},\n};\n}  // namespace\nstd::string_view page_script(std::string_view name) {\n  for (const auto& [key, text] : kScripts) if (key == name) return text;\n  return {};\n}\n}  // namespace nuvrel\n")
file(WRITE ${OUT}.tmp "${content}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)

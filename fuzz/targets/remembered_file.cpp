// "remembered-phones.json" as the store reads it from disk: any file loads without a crash, and
// what loads is saved and loads again unchanged.
#include "driver.hpp"
#include "remembered.hpp"

void fuzz_one(std::string_view bytes) {
    const RememberedStore input{fuzz::scratch_folder() / "input.json"};
    const RememberedStore output{fuzz::scratch_folder() / "output.json"};
    fuzz::put_file(input.path, bytes);
    const Remembered loaded = input.load();
    fuzz::check(output.save(loaded).has_value(), "saving failed");
    fuzz::check(output.load() == loaded, "a saved value loads differently");
}

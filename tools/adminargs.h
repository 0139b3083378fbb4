#pragma once

#include <map>
#include <string>
#include <vector>

// A command line that cannot be carried out as written: what is wrong, and the usage line of the
// command when one was named.
struct UsageError {
    std::string what;
    std::string usage;
};

// sklad-admin's command line: the command, its operands, and the options given.
struct Arguments {
    std::string command;
    std::vector<std::string> operands;
    std::map<std::string, std::vector<std::string>> options;  // each given, with its values where it takes some

    bool has(const std::string& option) const { return options.count(option) != 0; }
    // The value given with an option that takes one; empty when it was not given.
    std::string value(const std::string& option) const
    {
        return has(option) ? options.at(option).front() : std::string();
    }
    // The values given with an option that takes several; none when it was not given.
    std::vector<std::string> values(const std::string& option) const
    {
        return has(option) ? options.at(option) : std::vector<std::string>();
    }
};

// Splits the words of a command line; throws UsageError for an unknown option.
Arguments parseArguments(const std::vector<std::string>& words);

// Checks the operands and options against what the command takes: its usage line, the counts of
// operands it takes, and its options. Throws UsageError.
struct CommandForm {
    std::string synopsis;  // "create TABLE"
    std::vector<std::size_t> operandCounts;
    std::vector<std::string> options;
};
void checkForm(const Arguments& arguments, const CommandForm& form);

// The text of --help, no line wider than 80 columns.
extern const char* const kHelp;

#ifndef TESTS_SUPPORT_SLEEPS_H
#define TESTS_SUPPORT_SLEEPS_H

// The sleeps of the code under test, as the test itself sees them. A test
// program linked with sleeps.cpp has its own clock_nanosleep and
// gettimeofday in front of the C library's: they count every sleep asked
// for, and under a RelojVirtual the sleeps take no time and the time of day
// moves only by what was slept. A polling loop then makes exactly the number
// of polls that its time limit allows, so a test can bound the limit from
// the count, whatever the load of the machine.

// Sleeps asked for since construction, and their nominal total.
class ContadorSleeps {
public:
    ContadorSleeps();
    unsigned long long sleeps() const;
    unsigned long long microsegundos() const;

private:
    unsigned long long cuenta;
    unsigned long long nominal;
};

// While one lives, sleeps do not sleep and the clock stands still but for
// them.
class RelojVirtual {
public:
    RelojVirtual();
    ~RelojVirtual();
    RelojVirtual(const RelojVirtual &) = delete;
    RelojVirtual &operator=(const RelojVirtual &) = delete;
};

#endif

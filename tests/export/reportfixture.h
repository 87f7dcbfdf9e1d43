#ifndef TESTS_EXPORT_REPORTFIXTURE_H
#define TESTS_EXPORT_REPORTFIXTURE_H

#include <string>

// Pieces of a report as sensor_poll writes them (ISO 8859-1).
namespace report {

inline const std::string HEADER = "==== CRATE HRW. TOMA DE DATOS DE SENSORES ====\n==== \n";

inline std::string stamp(const std::string &ctimeText) {
    return "==== Hora: " + ctimeText + "\n\n";
}

inline std::string values(const std::string &t, const std::string &v, const std::string &c,
                          const std::string &k, const std::string &s) {
    return "   Temp(\xBA"
           "C): " +
           t + "; Volt(V): " + v + "; Curr(A): " + c + "; Curr(A->Comp.): " + k +
           "; Time(seg): " + s + "\n";
}

// A monitor line with distinct values derived from n.
inline std::string valuesN(int n) {
    std::string d = std::to_string(n);
    return values(d + "1.500000", "5.0" + d + "0000", "0.00000" + d, "0.2" + d + "8208",
                  std::to_string(3600 + n));
}

inline const std::string ALL_ONES = values("-0.031250", "655.349976", "0.000049", "4.979367", "-1");

inline std::string block(const std::string &header, const std::string &l1, const std::string &l2,
                         const std::string &l3) {
    return header + "\n-- Sensor 5.0\n" + l1 + "-- Sensor 3.3\n" + l2 + "-- Sensor 1.8\n" + l3 +
           "\n==\n\n";
}

inline std::string kep(int slot, int n) {
    return block("== KEP: " + std::to_string(slot), valuesN(n), valuesN(n + 1), valuesN(n + 2));
}

inline std::string nuv(int n) {
    return block("== NUV. ", valuesN(n), valuesN(n + 1), valuesN(n + 2));
}

} // namespace report

#endif

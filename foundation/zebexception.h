#ifndef TESMARZEB_ZEBEXCEPTION_H
#define TESMARZEB_ZEBEXCEPTION_H

#include <cstdint>
#include <exception>
#include <string>

namespace TesmarZEB {

// The one exception of the system: a bounded chain of (method, message, code)
// entries, so that a failure deep in the driver chain can be told as a list of
// places. The list lives inside the object, so throwing never allocates a
// container.
class ZEBException : public std::exception {
public:
    struct CLUSTER_ERROR {
        std::string metodo;
        std::string mensaje;
        int codigo = 0;
    };

    ZEBException(std::string metodoIn, std::string mensajeIn, int codigoIn);
    explicit ZEBException(std::string mensajeIn);
    ~ZEBException() override;

    void append(std::string metodoIn, std::string mensajeIn, int codigoIn);
    void append(std::string metodoIn, std::string mensajeIn);
    void append(std::string metodoIn);

    std::string getMensaje() const;

protected:
    static const std::uint32_t MAX_TAM_ERROR = 300;

private:
    // Returns the slot the next entry goes to, or nullptr once the list is
    // full, in which case the truncation marker has been written instead.
    CLUSTER_ERROR *nextSlot();
    void vaciaLista();

    CLUSTER_ERROR lista[MAX_TAM_ERROR];
    std::uint32_t ocupacion;
};

} // namespace TesmarZEB

#endif

#include "foundation/zebexception.h"

#include <cstdio>
#include <utility>

namespace TesmarZEB {

namespace {
const char *const MARCA_TRUNCADO = "**** LISTA MUY LARGA. MENSAJE TRUNCADO ****";
}

ZEBException::ZEBException(std::string metodoIn, std::string mensajeIn, int codigoIn) {
    vaciaLista();
    lista[0].metodo = std::move(metodoIn);
    lista[0].mensaje = std::move(mensajeIn);
    lista[0].codigo = codigoIn;
    ocupacion = 1;
}

ZEBException::ZEBException(std::string mensajeIn) {
    vaciaLista();
    lista[0].mensaje = std::move(mensajeIn);
    ocupacion = 1;
}

ZEBException::~ZEBException() = default;

ZEBException::CLUSTER_ERROR *ZEBException::nextSlot() {
    // Slot MAX_TAM_ERROR - 1 is kept for the marker: once it is reached the
    // entry being added is dropped and the marker is (re)written. No entry
    // ever lands there, so the marker's code stays the 0 it was cleared to.
    if (ocupacion > MAX_TAM_ERROR - 2) {
        CLUSTER_ERROR &marca = lista[MAX_TAM_ERROR - 1];
        marca.metodo.clear();
        marca.mensaje = MARCA_TRUNCADO;
        ocupacion = MAX_TAM_ERROR;
        return nullptr;
    }
    return &lista[ocupacion++];
}

void ZEBException::append(std::string metodoIn, std::string mensajeIn, int codigoIn) {
    CLUSTER_ERROR *slot = nextSlot();
    if (slot == nullptr)
        return;
    slot->metodo = std::move(metodoIn);
    slot->mensaje = std::move(mensajeIn);
    slot->codigo = codigoIn;
}

void ZEBException::append(std::string metodoIn, std::string mensajeIn) {
    CLUSTER_ERROR *slot = nextSlot();
    if (slot == nullptr)
        return;
    slot->metodo = std::move(metodoIn);
    slot->mensaje = std::move(mensajeIn);
}

void ZEBException::append(std::string metodoIn) {
    CLUSTER_ERROR *slot = nextSlot();
    if (slot == nullptr)
        return;
    slot->metodo = std::move(metodoIn);
}

std::string ZEBException::getMensaje() const {
    std::string texto;
    for (std::int32_t i = static_cast<std::int32_t>(ocupacion) - 1; i >= 0; --i) {
        const CLUSTER_ERROR &e = lista[i];
        if (!e.metodo.empty()) {
            texto += "En metodo: " + e.metodo + "\n";
            if (!e.mensaje.empty())
                texto += "\t" + e.mensaje + "\n";
        } else if (!e.mensaje.empty()) {
            texto += e.mensaje + "\n";
        } else {
            texto += "*** MENSAJE VACIO ***\n";
        }
        if (e.codigo != 0) {
            char numero[16];
            std::snprintf(numero, sizeof numero, "%d", static_cast<int>(e.codigo));
            texto += std::string("\tCodigo: ") + numero + "\n";
        }
    }
    return texto;
}

void ZEBException::vaciaLista() {
    for (CLUSTER_ERROR &e : lista) {
        e.metodo.clear();
        e.mensaje.clear();
        e.codigo = 0;
    }
}

} // namespace TesmarZEB

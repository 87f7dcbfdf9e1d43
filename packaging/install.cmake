# What `cmake --install` and the Debian packages install: one set of rules,
# one layout, in three components that are the three packages:
#   program   sensor-poll           the programs, their pages, examples, the
#                                   service units and the log rotation
#   dev       sensor-poll-dev       the object modules, the foundation library
#                                   completing them, their headers, an example
#   simcrate  sensor-poll-simcrate  our stand-in libvme.so.2 with the simulated
#                                   crate, and the sensor_poll-sim launcher
# Paths are below the prefix (/usr for the packages) except the files that
# Debian keeps in /etc; install to a staging folder with DESTDIR.

# Libraries go to the multiarch folder (lib/x86_64-linux-gnu), so that the
# amd64 and i386 development packages can be installed together.
if(SENSOR_POLL_MULTIARCH)
    set(SENSOR_POLL_LIBDIR lib/${SENSOR_POLL_MULTIARCH})
else()
    set(SENSOR_POLL_LIBDIR lib)
endif()
set(SENSOR_POLL_PRIVATE_LIBDIR ${SENSOR_POLL_LIBDIR}/sensor-poll)
set(SENSOR_POLL_SIMCRATE_DIR ${SENSOR_POLL_PRIVATE_LIBDIR}/simcrate)
set(SENSOR_POLL_HEADER_LAYERS foundation config vme i2c)

# The one list of the delivered object modules.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/object-modules SENSOR_POLL_OBJECT_MODULES
     REGEX "^[A-Za-z0-9_]+$")

# sensor-poll
install(TARGETS sensor_poll sensor_export sensor_poll-archive RUNTIME DESTINATION bin
        COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/sensor-poll
        COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/examples/config.txt ${PROJECT_SOURCE_DIR}/examples/crate.sim
        DESTINATION share/doc/sensor-poll/examples COMPONENT program)
file(GLOB prometheus_rules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/prometheus/*.yml)
if(prometheus_rules)
    install(FILES ${prometheus_rules} DESTINATION share/doc/sensor-poll/examples/prometheus
            COMPONENT program)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/sensor-poll@.service
              ${PROJECT_SOURCE_DIR}/packaging/systemd/sensor-export@.service
        DESTINATION lib/systemd/system COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/logrotate/sensor-poll DESTINATION /etc/logrotate.d
        COMPONENT program)

# sensor-poll-dev: the modules keep their deliverable names; their headers
# include each other from the include root, hence one folder of their own.
foreach(module IN LISTS SENSOR_POLL_OBJECT_MODULES)
    if(NOT TARGET ${module})
        message(FATAL_ERROR "packaging/object-modules names ${module}, which is no target")
    endif()
    install(FILES $<TARGET_OBJECTS:${module}> DESTINATION ${SENSOR_POLL_PRIVATE_LIBDIR}
            RENAME ${module}.o COMPONENT dev)
endforeach()
install(TARGETS sensor_poll_foundation ARCHIVE DESTINATION ${SENSOR_POLL_PRIVATE_LIBDIR}
        COMPONENT dev)
foreach(layer IN LISTS SENSOR_POLL_HEADER_LAYERS)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${layer} DESTINATION include/sensor-poll
            COMPONENT dev FILES_MATCHING PATTERN "*.h")
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/dev-example/configdump.cpp
              ${PROJECT_SOURCE_DIR}/packaging/dev-example/Makefile
              ${PROJECT_SOURCE_DIR}/packaging/dev-example/config.txt
        DESTINATION share/doc/sensor-poll-dev/examples COMPONENT dev)

# sensor-poll-simcrate: only when the build made our stand-in library. It goes
# to a private folder that the dynamic linker never searches by itself, so a
# controller's own libvme.so.2 is never shadowed; the header sits beside it,
# so that the folder also serves as VME_LIBRARY_DIR.
get_target_property(vme_imported vme IMPORTED)
if(NOT vme_imported)
    install(TARGETS vme LIBRARY DESTINATION ${SENSOR_POLL_SIMCRATE_DIR} NAMELINK_SKIP
            COMPONENT simcrate)
    install(FILES ${PROJECT_SOURCE_DIR}/vmesim/libvme.h DESTINATION ${SENSOR_POLL_SIMCRATE_DIR}
            COMPONENT simcrate)
endif()

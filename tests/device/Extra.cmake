# The cross-process simulator test runs the qst-sim tool.
if(TARGET device_QstSimProcessTests AND TARGET qst-sim)
  add_dependencies(device_QstSimProcessTests qst-sim)
endif()

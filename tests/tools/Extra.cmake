# The qstctl tests run the built tools.
if(TARGET tools_QstctlTests AND TARGET qstctl AND TARGET qst-sim)
  add_dependencies(tools_QstctlTests qstctl qst-sim)
endif()

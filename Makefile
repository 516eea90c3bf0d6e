# The two commands of the README. Each installs what it needs first.
#   make run    build the program and start it
#   make test   build everything and run every test (also under ASan + UBSan)

# Each configuration of CMakePresets.json has its own folder.
BUILD      := build
ASAN_BUILD := build-asan
WEB_TREE   := build-webtree
WEB_DIR    := build-web
FUZZ_SECONDS ?= 30
JOBS       := $(shell nproc 2>/dev/null || echo 2)
XVFB       := xvfb-run -a -s '-screen 0 1024x768x24'

.PHONY: run test check deps build-release build-sanitized build-web build-tsan stage-threads stage-unit stage-sweeps stage-window stage-web \
  stage-unit-sanitized stage-engines stage-fuzz program headless sweep plot bench screenshot video fuzz fuzzproof web webtest webbench clean

# $(call built,PACKAGES,PRESET,TARGETS): the packages tools/install-deps.sh
# lists for PACKAGES installed where missing, then PRESET configured and
# its TARGETS built. Every target below is this and what it runs.
define built
	@bash tools/install-deps.sh $(1)
	cmake --preset $(2)
	cmake --build --preset $(2) -j $(JOBS) --target $(3)
endef

# The headless runner of the release build, for the page's tests and bench.
define runner
	@if [ -f $(BUILD)/CMakeCache.txt ]; then cmake --build $(BUILD) -j $(JOBS) --target neurotank-headless; \
	 else $(MAKE) --no-print-directory headless; fi
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
endef

# make run ARGS="--seed 5" passes options to the program.
run: program
	./$(BUILD)/neurotank $(ARGS)

program:
	$(call built,,release,neurotank neurotank-headless neurotank-sweep neurotank-analyze)

# The packages every test needs, installed where missing (the one step
# that needs root).
deps:
	@bash tools/install-deps.sh test

# Every test: the stages below, three at a time, each as soon as the build
# it needs is there (the window's stage mostly waits for the window, the
# sweeps' for their daemons, so a third keeps both cores busy); a stage's
# output comes whole when it ends, with its time. The release build (GCC)
# runs the unit tests, the README's tour, the sweep on GNU parallel, the
# window under Xvfb and the web page against its runner; the sanitized build
# (clang: AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer) runs
# the unit tests again, the sweep over ssh and on Slurm, and 30 seconds of
# fuzzing. The release build has both cores first; then the window's stage,
# the longest to wait for (the window runs in real time), runs beside the
# sanitized build alone, which its waits leave most of the cores; then the
# rest, longest first: the sanitized unit tests, the page (a build and its
# tests), the sweeps.
# docs/testing.md has the stages and their times.
test: deps
	@$(MAKE) --no-print-directory -j3 --output-sync=target stage-window stage-unit-sanitized stage-web \
	  stage-sweeps stage-engines stage-unit stage-fuzz stage-threads
	@echo "make test: every stage passed"

# A stage: its commands, then how long they took.
stage = @start=$$(date +%s); $(1) && echo "stage $@: $$(( $$(date +%s) - start )) s"

build-release:
	$(call stage,cmake --preset release && cmake --build --preset release -j $(JOBS))
build-sanitized: build-release
	$(call stage,cmake --preset sanitize && cmake --build --preset sanitize -j $(JOBS))
# (They wait for the sanitized build too: beside the window's stage, it has
# the cores first.)
stage-unit: build-release build-sanitized
	$(call stage,ctest --preset unit)
stage-sweeps: build-release build-sanitized
	$(call stage,ctest --preset tour && ctest --preset engines)
stage-window: build-release
	$(call stage,$(XVFB) ctest --preset window)
build-web: build-sanitized
	$(call stage,$(MAKE) --no-print-directory web)
stage-web: build-release build-web
	$(call stage,$(MAKE) --no-print-directory webtest)
stage-unit-sanitized: build-sanitized
	$(call stage,ctest --preset unit-sanitize)
stage-engines: build-sanitized
	$(call stage,ctest --preset engines-sanitize)
stage-fuzz: build-sanitized
	$(call stage,bash tools/fuzz.sh $(ASAN_BUILD) $(FUZZ_SECONDS))
# The threads' tests under ThreadSanitizer: a build of just them and the
# simulation, once the sanitized build has the cores no more.
build-tsan: build-sanitized
	$(call stage,cmake --preset tsan && cmake --build --preset tsan -j $(JOBS))
stage-threads: build-tsan
	$(call stage,ctest --preset threads-tsan)

# The quick tier, for every edit (a minute or two once built): the
# simulation's, loaders' and statistics' unit tests, and one short run each
# of the runner, the window under Xvfb and a sweep of two jobs, in the
# release build.
check: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target neurotank neurotank-headless neurotank-sweep \
	  neurotank-tests neurotank-headless-tests neurotank-threads-tests neurotank-window-tests
	$(XVFB) ctest --preset check

headless:
	$(call built,,release,neurotank-headless neurotank-sweep neurotank-analyze)

# neurotank-sweep with what its default engine and its report need (GNU
# parallel, gnuplot); Slurm is the cluster's own.
sweep:
	$(call built,sweep,release,neurotank-headless neurotank-sweep)

# docs/evolution.png, from a sweep of eight seeds and its report.
plot: sweep
	bash tools/plot.sh

bench:
	$(call built,test,release,neurotank-bench neurotank-headless neurotank neurotank-windowbench neurotank-sweep neurotank-analyze)
	./$(BUILD)/neurotank-bench --benchmark_filter=-BM_Scaling
	bash tools/scaling-bench.sh $(BUILD)
	./$(BUILD)/neurotank-headless --seed 1 --generations 20 --bench > /dev/null
	bash tools/sweep-bench.sh $(BUILD)
	bash tools/analysis-bench.sh $(BUILD)
	$(XVFB) ./$(BUILD)/neurotank-windowbench $(BUILD)/neurotank $(BUILD)/neurotank-headless 1 20
	xvfb-run -a -s '-screen 0 1280x1024x24' ./$(BUILD)/neurotank-windowbench $(BUILD)/neurotank --tank \
	  fish=10000 pellets=10000 width=10000 height=10000 survivors=5000
	$(MAKE) --no-print-directory webbench

screenshot:
	$(call built,screenshot,release,neurotank neurotank-screenshot)
	bash tools/screenshot.sh

# The README's moving picture: seed 1 evolved for 30 generations, then 1,200
# steps of generation 30 filmed at one frame in six (docs/evolution.gif).
video:
	$(call built,video,release,neurotank-headless)
	bash tools/video.sh $(BUILD)

# The tank loader under libFuzzer for FUZZ_SECONDS, from small tanks, the
# kept inputs and the corpus of earlier runs in $(ASAN_BUILD)/corpus; a crash
# fails the target (keep the crashing input in tests/fuzz/regressions once
# it is fixed).
fuzz:
	$(call built,fuzz,sanitize,neurotank-fuzz-tankfile neurotank-fuzz-seeds)
	bash tools/fuzz.sh $(ASAN_BUILD) $(FUZZ_SECONDS)

# That the fuzz stage bites: checks taken out of the loader one at a time,
# each found within FUZZ_SECONDS (a scratch copy of the tree; on demand).
fuzzproof:
	@bash tools/install-deps.sh fuzz
	bash tools/fuzz-proof.sh $(FUZZ_SECONDS)

# The web page in $(WEB_DIR), which holds only the page's files (index.html,
# page.js, favicon.svg, neurotank.js and .wasm); its CMake tree is
# $(WEB_TREE). Emscripten's link step runs Debian's acorn from /usr/share/nodejs.
web:
	@bash tools/install-deps.sh web
	NODE_PATH=/usr/share/nodejs emcmake cmake --preset web
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_TREE) -j $(JOBS)

# The page in Debian's Chromium (headless), driven by playwright-core,
# against the native headless runner.
webtest: web
	@bash tools/install-deps.sh webtest
	$(runner)
	WEB_DIR=$(CURDIR)/$(WEB_DIR) HEADLESS=$(CURDIR)/$(BUILD)/neurotank-headless node --test tests/web/page_test.mjs

# The page's speed flat out against the native runner's, seed 1, 60 generations.
webbench: web
	@bash tools/install-deps.sh webtest
	$(runner)
	node tests/web/webbench.mjs $(CURDIR)/$(WEB_DIR) $(CURDIR)/$(BUILD)/neurotank-headless 1 60

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_TREE) $(WEB_DIR)

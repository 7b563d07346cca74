/**
 * The benchmark page: the link-organizer assistant's chat panel on the app's
 * store, router and theme, built in production mode, with a signed-in user.
 * The script that loads it (bench/assistant-stream.mjs) answers the panel's
 * calls, types a sentence that is no command and sends it; the back end's
 * free-chat reply of many tokens is then applied to the panel.
 *
 * The page records every main-thread task over 50 ms (long-task observer)
 * and the moment the reply's answer arrived (resource timing), and leaves on
 * `window.__assistantBench` the longest of those tasks and the total time
 * from the answer's arrival to the first frame drawn after its last token.
 * `window.__assistantFloor()` then times the floor: the reply's final DOM,
 * as the panel drew it, inserted as static HTML into a static copy of the
 * panel and timed to the next frame in the same way.
 */
import { ThemeProvider } from '@mui/material/styles';
import { createRoot } from 'react-dom/client';
import { Provider } from 'react-redux';
import { MemoryRouter } from 'react-router';
import { createAppStore } from '../../web/app/store';
import { userThunks } from '../../web/data/users/userSlice';
import LinkOrganizerAssistant from '../../web/features/assistant/LinkOrganizerAssistant';
import { appTheme } from '../../web/styles/appTheme';
import '../../web/styles/global.css';

declare global {
  interface Window {
    __assistantBench?: Figures;
    __assistantFloor?: () => Promise<Figures>;
  }
}

interface Figures {
  longestTask: number;
  longTasks: number;
  total: number;
  /** Until the final text stood in the DOM (the script's share, before the frame). */
  applied: number;
  replyLength: number;
}

const expectedLength = Number(new URLSearchParams(location.search).get('length') ?? 0);

const longTasks: PerformanceEntry[] = [];
new PerformanceObserver((list) => longTasks.push(...list.getEntries())).observe({
  type: 'longtask',
  buffered: true,
});

function tasksBetween(from: number, to: number) {
  const within = longTasks.filter(
    (task) => task.startTime + task.duration > from && task.startTime < to,
  );
  return {
    longestTask: Math.max(0, ...within.map((task) => task.duration)),
    longTasks: within.length,
  };
}

/** Resolves just after the next frame has been drawn. */
const afterNextFrame = () =>
  new Promise<number>((resolve) =>
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)),
  );

function replyArrival(): number | undefined {
  const entry = performance
    .getEntriesByType('resource')
    .find((resource) => resource.name.endsWith('/chat/stream')) as
    PerformanceResourceTiming | undefined;
  return entry?.responseEnd;
}

const replyText = () => document.querySelector('.message.ai .message-text')?.textContent ?? '';

// The reply is complete once its message has stopped streaming with all of its text.
new MutationObserver((_, observer) => {
  const reply = document.querySelector('.message.ai');
  if (!reply || reply.classList.contains('streaming') || replyText().length < expectedLength)
    return;
  observer.disconnect();
  const applied = performance.now();
  void afterNextFrame().then(async (end) => {
    // Long tasks are reported a little after they end.
    await afterNextFrame();
    const start = replyArrival() ?? end;
    window.__assistantBench = {
      ...tasksBetween(start, end),
      total: end - start,
      applied: applied - start,
      replyLength: replyText().length,
    };
  });
}).observe(document.body, {
  subtree: true,
  childList: true,
  characterData: true,
  attributes: true,
});

window.__assistantFloor = async () => {
  const root = document.getElementById('root')!;
  const copy = document.createElement('div');
  copy.innerHTML = root.innerHTML;
  const reply = copy.querySelector('.message.ai')!;
  const replyHtml = reply.outerHTML;
  const list = reply.parentElement!;
  reply.remove();
  root.style.display = 'none';
  document.body.append(copy);
  await afterNextFrame();
  await afterNextFrame();
  const start = performance.now();
  list.insertAdjacentHTML('beforeend', replyHtml);
  const applied = performance.now();
  const end = await afterNextFrame();
  await afterNextFrame();
  return {
    ...tasksBetween(start, end),
    total: end - start,
    applied: applied - start,
    replyLength: replyText().length,
  };
};

const store = createAppStore();
store.dispatch(
  userThunks.getUserProfile.fulfilled(
    { id: 'bench', email: 'bench@example.test', name: 'Bench', createdAt: '2026-01-01' },
    'bench',
    'bench@example.test',
  ),
);

createRoot(document.getElementById('root')!).render(
  <Provider store={store}>
    <ThemeProvider theme={appTheme}>
      <MemoryRouter>
        <LinkOrganizerAssistant onDiscover={() => {}} />
      </MemoryRouter>
    </ThemeProvider>
  </Provider>,
);

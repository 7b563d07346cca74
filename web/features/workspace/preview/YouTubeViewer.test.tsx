import { act, screen } from '@testing-library/react';
import { Component } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import type { Space } from '../../../data/records';
import { setCurrentSpace } from '../../../data/spaces/spacesSlice';
import { settle } from '../../../test/fakeEventSource';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { ResourcePreview } from './ResourcePreview';

interface PlayerProps {
  videoId: string;
  opts: { host: string };
  onReady: (event: unknown) => void;
  onError: (event: unknown) => void;
  onStateChange: (event: unknown) => void;
}

const player = {
  seekTo: vi.fn(),
  getIframe: vi.fn(() => null),
  getDuration: vi.fn(() => 300),
  getCurrentTime: vi.fn(() => 0),
};
let current: PlayerProps | null = null;

// The player component, driven by the test: it reports what the real one would.
vi.mock('react-youtube', () => ({
  default: class FakeYouTube extends Component<PlayerProps> {
    getInternalPlayer() {
      return player;
    }
    override render() {
      current = this.props;
      return (
        <div
          data-testid="player"
          data-video={this.props.videoId}
          data-host={this.props.opts.host}
        />
      );
    }
  },
}));

const link = 'https://www.youtube.com/watch?v=dQw4w9WgXcQ';

function renderVideo(timestamp: number | null, onPlaybackTimeChange = vi.fn()) {
  const space = {
    id: 's1',
    resources: [{ id: 'r1', title: 'Talk', link, resourceType: 'youtube' }],
  } as Space;
  const store = createAppStore();
  store.dispatch(setCurrentSpace(space));
  const ui = (time: number | null) => (
    <ResourcePreview
      selectedLink={link}
      userSpace={space}
      timestamp={time}
      isPreviewPanelExpanded={false}
      onPreviewExpandChange={() => {}}
      onPlaybackTimeChange={onPlaybackTimeChange}
    />
  );
  const view = renderWithProviders(ui(timestamp), { store });
  return { ...view, setTime: (time: number | null) => view.rerender(ui(time)) };
}

describe('the YouTube viewer', () => {
  it('seeks to a time chosen before the player was ready once it is, and reports every chosen time', async () => {
    const reported = vi.fn();
    const { setTime } = renderVideo(42, reported);
    await act(settle);
    expect(screen.getByTestId('player')).toHaveAttribute('data-video', 'dQw4w9WgXcQ');
    expect(screen.getByText('Loading preview...')).toBeInTheDocument();
    expect(player.seekTo).not.toHaveBeenCalled();
    expect(reported).toHaveBeenCalledWith(42);

    await act(async () => current!.onReady({ target: player }));
    expect(player.seekTo).toHaveBeenCalledWith(42, true);
    expect(screen.queryByText('Loading preview...')).not.toBeInTheDocument();

    player.seekTo.mockClear();
    setTime(42);
    await act(settle);
    expect(player.seekTo).not.toHaveBeenCalled();
    setTime(90);
    await act(settle);
    expect(player.seekTo).toHaveBeenCalledWith(90, true);
    expect(reported).toHaveBeenLastCalledWith(90);
  });

  it.each([
    [
      150,
      'Playback on embedded players is disabled by the video owner.',
      'YouTube error code: 150',
    ],
    [undefined, 'This video is currently unavailable in the embedded player.', null],
  ])(
    'on a page of an http origin, error %j shows its text at once, with no retry',
    async (code, text, line) => {
      renderVideo(null);
      await act(settle);
      await act(async () => current!.onError({ data: code }));
      expect(screen.getByText('Video Unavailable')).toBeInTheDocument();
      expect(screen.getByText(text)).toBeInTheDocument();
      if (line) expect(screen.getByText(line)).toBeInTheDocument();
      else expect(screen.queryByText(/YouTube error code/)).toBeNull();
      expect(screen.getByTestId('player')).toHaveAttribute('data-host', 'https://www.youtube.com');
      expect(screen.getByRole('link', { name: /Watch on YouTube$/ })).toHaveAttribute(
        'href',
        'https://www.youtube.com/watch?v=dQw4w9WgXcQ',
      );
    },
  );
});

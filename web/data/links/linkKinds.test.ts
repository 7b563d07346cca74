import { describe, expect, it } from 'vitest';
import {
  getInitial,
  getLinkedInEmbedUrl,
  getLinkedInPostId,
  getResourceTypeFromUrl,
  getTweetId,
  getYouTubePlaylistId,
  isFallbackViewerPdfLink,
  isYouTubePlaylistUrl,
  parseSourceLocation,
  parseYouTubeUrl,
  toGithubPdfViewerUrl,
  toGoogleEmbedUrl,
} from './linkKinds';
import linkKindCases from './linkKindCases.json';

const video = 'dQw4w9WgXcQ';

describe('getResourceTypeFromUrl', () => {
  // One table of cases for the web client and the stand-in back end.
  it.each(linkKindCases.cases.map(({ url, kind }) => [url, kind]))(
    'classifies %j as %s',
    (url, kind) => {
      expect(getResourceTypeFromUrl(url)).toBe(kind);
    },
  );

  it.each([undefined, null])('classifies %j as webpage', (url) => {
    expect(getResourceTypeFromUrl(url)).toBe('webpage');
  });
});

describe('parseYouTubeUrl', () => {
  it.each([
    [`https://www.youtube.com/watch?v=${video}`, video, 'regular'],
    [`https://www.youtube.com/watch?feature=share&v=${video}&t=10`, video, 'regular'],
    [`https://youtube.com/watch?v=short&v=${video}`, video, 'regular'],
    [`https://youtu.be/${video}?t=42`, video, 'regular'],
    [`https://www.youtube.com/embed/${video}`, video, 'regular'],
    [`https://www.youtube.com/v/videos/${video}`, video, 'regular'],
    [`https://m.youtube.com/watch?v=${video}`, video, 'regular'],
    [`https://www.youtube.com/shorts/${video}`, video, 'shorts'],
    [`https://www.youtube.com/live/${video}?si=x`, video, 'live'],
    [`www.youtube.com/watch?v=${video}`, video, 'regular'],
    [`youtube.com/shorts/${video}`, video, 'shorts'],
    [`youtu.be/${video}`, video, 'regular'],
  ])('reads %s as the %s video', (url, id, type) => {
    expect(parseYouTubeUrl(url)).toEqual({
      embedUrl: `https://www.youtube.com/embed/${id}`,
      videoId: id,
      videoType: type,
    });
  });

  it.each([
    'https://www.youtube.com/shorts/dQw4w9WgXc',
    'https://www.youtube.com/channel/UC123',
    'https://www.youtube.com/playlist?list=PL123',
    `https://youtube.com.evil.example/watch?v=${video}`,
  ])('finds no video in %s and returns the link itself', (url) => {
    expect(parseYouTubeUrl(url)).toEqual({ embedUrl: url, videoId: null, videoType: null });
  });

  it.each([
    [`https://evil.example/?next=youtube.com/watch?v=${video}`, 'link itself'],
    [`https://notyoutube.com/watch?v=${video}`, 'link itself'],
    [`javascript:alert(1)//youtube.com/watch?v=${video}`, ''],
  ])('reads the video of %s by its text but embeds only YouTube itself', (url, embed) => {
    expect(parseYouTubeUrl(url)).toEqual({
      embedUrl: embed === '' ? '' : url,
      videoId: video,
      videoType: 'regular',
    });
  });

  it.each(['not a link', '', undefined])('never offers %j as an address to embed', (url) => {
    expect(parseYouTubeUrl(url)).toEqual({ embedUrl: '', videoId: null, videoType: null });
  });
});

describe('ids of playlists and posts', () => {
  it.each([
    ['https://www.youtube.com/playlist?list=PLabc_-1', 'PLabc_-1'],
    ['https://music.example/playlist?list=PLx', 'PLx'],
    [`https://www.youtube.com/watch?v=${video}&list=PLy`, 'PLy'],
    [`https://youtu.be/${video}?list=PLz`, 'PLz'],
    ['https://example.com/watch?list=PLq', null],
    [`https://www.youtube.com/watch?v=${video}`, null],
  ])('getYouTubePlaylistId of %s is %j', (url, id) => {
    expect(getYouTubePlaylistId(url)).toBe(id);
    expect(isYouTubePlaylistUrl(url)).toBe(id !== null);
  });

  it.each([
    ['https://x.com/ada/status/123', '123'],
    ['https://mobile.twitter.com/ada_l/status/123?s=20', '123'],
    ['https://x.com/ada', null],
    ['https://x.com/ada/likes/123', null],
  ])('getTweetId of %s is %j', (url, id) => {
    expect(getTweetId(url)).toBe(id);
  });

  it.each([
    [
      'https://www.linkedin.com/posts/ada_slug-activity-7100000000000000001-abcd',
      '7100000000000000001',
    ],
    [
      'https://www.linkedin.com/feed/update/urn:li:activity:7100000000000000002',
      '7100000000000000002',
    ],
    [
      'https://www.linkedin.com/feed/update/urn:li:ugcPost:7100000000000000003',
      '7100000000000000003',
    ],
    ['https://www.linkedin.com/posts/7100000000000000004', '7100000000000000004'],
    [
      'https://www.linkedin.com/posts/ada_slug-ugcPost-7100000000000000005-xy',
      '7100000000000000005',
    ],
    ['https://www.linkedin.com/in/ada', null],
  ])('getLinkedInPostId of %s is %j', (url, id) => {
    expect(getLinkedInPostId(url)).toBe(id);
  });
});

describe('preview addresses', () => {
  const linkedInEmbed = 'https://www.linkedin.com/embed/feed/update/urn:li:';

  it.each([
    [
      'https://www.linkedin.com/posts/ada_slug-ugcPost-7100000000000000005-xy',
      `${linkedInEmbed}ugcPost:7100000000000000005`,
    ],
    ['https://www.linkedin.com/feed/update/urn:li:ugcPost:71', `${linkedInEmbed}ugcPost:71`],
    ['https://www.linkedin.com/posts/ada_slug-activity-72-abcd', `${linkedInEmbed}activity:72`],
    ['https://linkedin.com/feed/activity/73', `${linkedInEmbed}activity:73`],
    [
      'https://www.linkedin.com/feed/update/urn:li:activity:74',
      'https://www.linkedin.com/feed/update/urn:li:activity:74',
    ],
    ['https://www.linkedin.com/in/ada', 'https://www.linkedin.com/in/ada'],
    // Nothing to embed for a link that is not on LinkedIn, whatever its text.
    ['https://linkedin.com.evil.example/posts/ada-activity-75-x', ''],
    ['https://evil.test/frame?linkedin.com/posts/ada-activity-75-x', ''],
    ['https://www.linkedin.com@evil.test/posts/ada-activity-75-x', ''],
    ['https://evil.test\\@www.linkedin.com/posts/ada-activity-75-x', ''],
    ['javascript:alert(1)//linkedin.com/activity-76', ''],
  ])('getLinkedInEmbedUrl of %s is %s', (url, expected) => {
    expect(getLinkedInEmbedUrl(url)).toBe(expected);
  });

  const driveId = '1AbCdEfGhIjKlMnOpQrStUvWxYz_-0';

  it.each([
    [
      'https://docs.google.com/document/d/abc/edit?usp=sharing#heading=h.1',
      'https://docs.google.com/document/d/abc/preview',
    ],
    [
      'https://docs.google.com/document/d/abc/view',
      'https://docs.google.com/document/d/abc/preview',
    ],
    [
      'https://docs.google.com/document/d/abc/copy',
      'https://docs.google.com/document/d/abc/preview',
    ],
    ['https://docs.google.com/document/d/abc', 'https://docs.google.com/document/d/abc'],
    [
      `https://drive.google.com/file/d/${driveId}/view?usp=sharing`,
      `https://drive.google.com/file/d/${driveId}/preview`,
    ],
    [
      `https://drive.google.com/open?id=${driveId}`,
      `https://drive.google.com/file/d/${driveId}/preview`,
    ],
    [
      'https://drive.google.com/drive/folders/short',
      'https://drive.google.com/drive/folders/short',
    ],
    ['https://example.com/page', 'https://example.com/page'],
    // Look-alikes stay what they are: never dressed up as a Google preview.
    [
      'https://docs.google.com.evil.example/document/d/abc/edit',
      'https://docs.google.com.evil.example/document/d/abc/edit',
    ],
    [
      'https://evil.example/docs.google.com/document/d/abc/edit',
      'https://evil.example/docs.google.com/document/d/abc/edit',
    ],
    [
      `https://evil.example/drive.google.com/${driveId}`,
      `https://evil.example/drive.google.com/${driveId}`,
    ],
    ['data:text/html,<b>docs.google.com/document/edit</b>', ''],
  ])('toGoogleEmbedUrl of %s is %s', (url, expected) => {
    expect(toGoogleEmbedUrl(url)).toBe(expected);
  });

  const viewer = (address: string) =>
    `https://docs.google.com/viewer?url=${encodeURIComponent(address)}&embedded=true`;

  it.each([
    [
      'https://github.com/u/r/blob/main/docs/paper.pdf',
      viewer('https://raw.githubusercontent.com/u/r/main/docs/paper.pdf'),
    ],
    [
      'https://www.github.com/u/r/blob/main/a.pdf?raw=1',
      viewer('https://raw.githubusercontent.com/u/r/main/a.pdf?raw=1'),
    ],
    ['https://github.com/u/r/raw/main/a.pdf', viewer('https://github.com/u/r/raw/main/a.pdf')],
    [
      'https://raw.githubusercontent.com/u/r/main/a.pdf',
      'https://raw.githubusercontent.com/u/r/main/a.pdf',
    ],
    [
      'https://github.com.evil.example/u/r/blob/main/a.pdf',
      'https://github.com.evil.example/u/r/blob/main/a.pdf',
    ],
    [
      'https://evil.example/github.com/u/r/blob/main/a.pdf',
      'https://evil.example/github.com/u/r/blob/main/a.pdf',
    ],
    ['javascript:alert(1)//github.com/blob/', ''],
    ['', ''],
  ])('toGithubPdfViewerUrl of %j is %j', (url, expected) => {
    expect(toGithubPdfViewerUrl(url)).toBe(expected);
  });

  it.each([
    ['https://escholarship.org/content/paper.pdf', true],
    ['https://www.escholarship.org/content/paper.PDF', true],
    ['https://cdn.escholarship.org/content/paper.pdf', true],
    ['https://escholarship.org/content/paper', false],
    ['https://escholarship.org.evil.example/paper.pdf', false],
    ['https://notescholarship.org/paper.pdf', false],
    ['not a link.pdf', false],
  ])('isFallbackViewerPdfLink of %s is %s', (url, expected) => {
    expect(isFallbackViewerPdfLink(url)).toBe(expected);
  });
});

describe('location marks and initials', () => {
  it.each([
    ['(12:05) the intro (P3)', { page: 3 }],
    ['see (P0) and (L3:C14)', null],
    ['(L3:C14) and (L5:C1)', { line: 3, char: 14 }],
    ['(P2) then (P9)', { page: 2 }],
    ['(p3) (l3:c1)', null],
    ['', null],
  ])('parseSourceLocation of %j is %j', (text, location) => {
    expect(parseSourceLocation(text)).toEqual(location);
  });

  it.each([
    ['  ada', 'A'],
    ['élodie', 'É'],
    ['   ', ''],
    ['', ''],
  ])('getInitial of %j is %j', (text, initial) => {
    expect(getInitial(text)).toBe(initial);
  });
});
